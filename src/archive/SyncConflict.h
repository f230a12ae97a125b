#pragma once
// The copies a file-sync tool leaves when two computers changed one file at once: Dropbox,
// Nextcloud and ownCloud add "(... conflicted copy ...)" or "(conflict ...)" to the name,
// Syncthing ".sync-conflict-DATE-TIME-DEVICE", OneDrive and others "-conflict". Such a copy
// holds one side of the change; the archive names it and never reads it in place of the file.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace keydec::archive {

// Whether `name` is a sync tool's conflict copy of `original` ("limiter.json").
inline bool IsSyncConflictCopy(std::string_view name, std::string_view original) {
    const std::size_t dot = original.rfind('.');
    const std::string_view stem = original.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? "" : original.substr(dot);
    if (name == original || !name.starts_with(stem) || !name.ends_with(extension)) return false;
    std::string middle(name.substr(stem.size(), name.size() - stem.size() - extension.size()));
    std::transform(middle.begin(), middle.end(), middle.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return middle.find("conflict") != std::string::npos;
}

inline std::string SyncConflictReason(std::string_view original) {
    return "копия программы синхронизации (конфликт двух изменений " + std::string(original) +
           "): не используется; сравните ее с " + std::string(original) +
           ", нужное перенесите в него командой keydec, копию удалите";
}

}  // namespace keydec::archive
