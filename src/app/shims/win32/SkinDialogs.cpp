#include "app/shims/SkinDialogs.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "Win32Filter.h"
#include "Win32Skin.h"
#include "app/shims/Modal.h"
// <windows.h> first, then what builds on it.
// clang-format off
#include "platform/fs/Utf16Win32.h"
#include <commdlg.h>
// clang-format on

namespace keydec {

namespace {

// Room for a long path (the system's limit for one with the "\\?\" prefix).
constexpr std::size_t kPathRoom = 32768;

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// While it lives, the thread's windows take no input: a dialog runs modally to the whole
// program, as a message box does, not only to the window that owns it.
class ThreadModal {
public:
    ThreadModal() {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM list) {
                if (IsWindowVisible(window) && IsWindowEnabled(window)) {
                    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&disabled_));
        owner_ = GetActiveWindow();
        // The owner is disabled by the dialog itself and enabled again before it goes, so
        // that the owner gets the activation back.
        std::erase(disabled_, owner_);
        for (HWND window : disabled_) EnableWindow(window, FALSE);
    }
    ~ThreadModal() {
        for (HWND window : disabled_) {
            if (IsWindow(window)) EnableWindow(window, TRUE);
        }
    }
    ThreadModal(const ThreadModal&) = delete;
    ThreadModal& operator=(const ThreadModal&) = delete;

    HWND Owner() const { return owner_; }

private:
    std::vector<HWND> disabled_;
    HWND owner_ = nullptr;
};

}  // namespace

std::wstring Win32Filter(const std::string& filter) {
    if (filter.empty()) return {};
    const std::vector<std::string> parts = Split(filter, '|');
    std::wstring entries;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& description = parts[i];
        const std::string& pattern = parts[i + 1];
        std::string spaced = pattern;
        std::replace(spaced.begin(), spaced.end(), ';', ' ');
        // A description that already names its pattern in brackets is taken as it is.
        const bool named =
            EndsWith(description, '(' + pattern + ')') || EndsWith(description, '(' + spaced + ')');
        entries += fs::WideFromUtf8(named ? description : description + " (" + pattern + ')');
        entries += L'\0';
        entries += fs::WideFromUtf8(pattern);
        entries += L'\0';
    }
    if (!entries.empty()) entries += L'\0';
    return entries;
}

bool TbsSkinFileDialog::Run(bool save) {
    if (ModalSeam* seam = ModalSeam::Installed()) {
        seam->fileCalls.push_back({save, Title, Filter, FileName});
        return ModalSeam::TakeAnswer(seam->fileAnswers, FileName);
    }
    std::wstring name = fs::WideFromUtf8(FileName);
    name.resize(kPathRoom, L'\0');  // a longer name is cut, never overrun
    name.back() = L'\0';
    const std::wstring filter = Win32Filter(Filter);
    const std::wstring title = fs::WideFromUtf8(Title);
    const std::wstring folder = fs::WideFromUtf8(InitialDir);

    ThreadModal modal;
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = modal.Owner();
    dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    // A name with "*" or "?" filters the listing and keeps the dialog open: the common dialog's
    // own behaviour. The save dialog takes the name as typed: no extension is added (no
    // lpstrDefExt) and an existing file is not asked about.
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!save) dialog.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    const BOOL confirmed = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!confirmed) return false;
    FileName = fs::Utf8FromWide(name.c_str());
    return true;
}

namespace {

// The input dialog's controls.
constexpr int kPromptId = 100;
constexpr int kEditId = 101;

struct InputState {
    std::wstring caption, prompt, value;
    HBRUSH face = nullptr;
};

// An in-memory dialog template: the header, then each item on a DWORD boundary.
class DialogTemplate {
public:
    DialogTemplate(DWORD style, const std::wstring& caption, WORD items) {
        AddLong(style);
        AddLong(0);  // extended style
        words_.push_back(items);
        words_.insert(words_.end(), 4, 0);  // x, y, cx, cy: placed in pixels later
        words_.push_back(0);                // no menu
        words_.push_back(0);                // the standard dialog class
        AddText(caption);
    }

    // A control of a predefined class (0x0080 button, 0x0081 edit, 0x0082 static).
    void Item(WORD atom, DWORD style, WORD id, const std::wstring& text) {
        if (words_.size() % 2 != 0) words_.push_back(0);
        AddLong(style | WS_CHILD | WS_VISIBLE);
        AddLong(0);
        words_.insert(words_.end(), 4, 0);
        words_.push_back(id);
        words_.push_back(0xffff);
        words_.push_back(atom);
        AddText(text);
        words_.push_back(0);  // no creation data
    }

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void AddLong(DWORD value) {
        words_.push_back(LOWORD(value));
        words_.push_back(HIWORD(value));
    }
    void AddText(const std::wstring& text) {
        words_.insert(words_.end(), text.begin(), text.end());
        words_.push_back(0);
    }

    std::vector<WORD> words_;  // the allocation is aligned for the header's DWORDs
};

// How wide the dialog's frame must be for its whole caption: the text in the system's caption
// font (larger when the screen is scaled), the close box and the margins around them.
int CaptionFrameWidth(HWND dialog) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 0;
    std::wstring caption(static_cast<std::size_t>(GetWindowTextLengthW(dialog)) + 1, L'\0');
    caption.resize(static_cast<std::size_t>(
        GetWindowTextW(dialog, caption.data(), static_cast<int>(caption.size()))));
    HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE text{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    DeleteObject(font);
    return text.cx + metrics.iCaptionWidth + 4 * GetSystemMetrics(SM_CXFRAME) + 16;
}

// Lays the dialog out in pixels: the prompt (when there is one), the edit under it, and the
// two buttons at the bottom right; centred over its owner, or on the screen. It is 300 pixels
// wide inside, or wider when its caption needs more.
void PlaceInputDialog(HWND dialog, bool withPrompt) {
    constexpr int kMargin = 9, kEditHeight = 21, kButtonWidth = 75, kButtonHeight = 25, kGap = 6,
                  kPromptHeight = 16;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
    RECT borders{0, 0, 0, 0};
    AdjustWindowRectEx(&borders, style, FALSE, exStyle);
    const int kWidth =
        std::max(300, CaptionFrameWidth(dialog) - static_cast<int>(borders.right - borders.left));
    int y = kMargin;
    HWND prompt = GetDlgItem(dialog, kPromptId);
    if (withPrompt) {
        MoveWindow(prompt, kMargin, y, kWidth - 2 * kMargin, kPromptHeight, FALSE);
        y += kPromptHeight + 3;
    } else {
        ShowWindow(prompt, SW_HIDE);
    }
    MoveWindow(GetDlgItem(dialog, kEditId), kMargin, y, kWidth - 2 * kMargin, kEditHeight, FALSE);
    y += kEditHeight + kMargin;
    const int cancelLeft = kWidth - kMargin - kButtonWidth;
    MoveWindow(GetDlgItem(dialog, IDCANCEL), cancelLeft, y, kButtonWidth, kButtonHeight, FALSE);
    MoveWindow(GetDlgItem(dialog, IDOK), cancelLeft - kGap - kButtonWidth, y, kButtonWidth,
               kButtonHeight, FALSE);
    const int height = y + kButtonHeight + kMargin;

    RECT frame{0, 0, kWidth, height};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int outerWidth = frame.right - frame.left;
    const int outerHeight = frame.bottom - frame.top;
    RECT over{};
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (owner == nullptr || !IsWindowVisible(owner) || !GetWindowRect(owner, &over)) {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
    }
    SetWindowPos(dialog, nullptr, over.left + (over.right - over.left - outerWidth) / 2,
                 over.top + (over.bottom - over.top - outerHeight) / 2, outerWidth, outerHeight,
                 SWP_NOZORDER);
}

INT_PTR CALLBACK InputProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<InputState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            state = reinterpret_cast<InputState*>(lparam);
            SetWindowLongPtrW(dialog, DWLP_USER, lparam);
            for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(SkinFont()), FALSE);
            }
            PlaceInputDialog(dialog, !state->prompt.empty());
            HWND edit = GetDlgItem(dialog, kEditId);
            SetWindowTextW(edit, state->value.c_str());
            SendMessageW(edit, EM_SETSEL, 0, -1);
            SetFocus(edit);
            return FALSE;  // the focus is set
        }
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
            if (state != nullptr && state->face != nullptr) {
                SetBkColor(
                    reinterpret_cast<HDC>(wparam),
                    RGB((Skin().face >> 16) & 0xff, (Skin().face >> 8) & 0xff, Skin().face & 0xff));
                SetTextColor(
                    reinterpret_cast<HDC>(wparam),
                    RGB((Skin().text >> 16) & 0xff, (Skin().text >> 8) & 0xff, Skin().text & 0xff));
                return reinterpret_cast<INT_PTR>(state->face);
            }
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDOK: {
                    HWND edit = GetDlgItem(dialog, kEditId);
                    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1,
                                      L'\0');
                    text.resize(static_cast<std::size_t>(
                        GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
                    state->value = text;
                    EndDialog(dialog, IDOK);
                    return TRUE;
                }
                case IDCANCEL:
                    EndDialog(dialog, IDCANCEL);
                    return TRUE;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

std::string TbsSkinInputDialog::InputBox(const std::string& caption, const std::string& prompt,
                                         const std::string& defaultValue) {
    if (ModalSeam* seam = ModalSeam::Installed()) {
        seam->inputCalls.push_back({caption, prompt, defaultValue});
        std::string text = defaultValue;
        ModalSeam::TakeAnswer(seam->inputAnswers, text);
        return text;
    }
    InputState state;
    state.caption = fs::WideFromUtf8(caption);
    state.prompt = fs::WideFromUtf8(prompt);
    state.value = fs::WideFromUtf8(defaultValue);
    const std::uint32_t face = Skin().face;
    state.face = CreateSolidBrush(RGB((face >> 16) & 0xff, (face >> 8) & 0xff, face & 0xff));

    DialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND,
                          state.caption, 4);
    dialog.Item(0x0082, SS_LEFT | SS_NOPREFIX, kPromptId, state.prompt);
    dialog.Item(0x0081, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kEditId, L"");
    dialog.Item(0x0080, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, L"OK");
    dialog.Item(0x0080, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, fs::WideFromUtf8("Отмена"));
    INT_PTR result = IDCANCEL;
    {
        ThreadModal modal;
        result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), modal.Owner(),
                                         InputProcedure, reinterpret_cast<LPARAM>(&state));
    }
    DeleteObject(state.face);
    return result == IDOK ? fs::Utf8FromWide(state.value) : defaultValue;
}

}  // namespace keydec
