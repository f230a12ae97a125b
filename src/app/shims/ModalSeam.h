#pragma once
// The test seam of the modal dialogs and message boxes, for the text type and the box kinds
// Modal.h names. With a seam installed, no modal loop runs: each call is recorded and answered
// from the seam's queues, so a test can drive a whole flow from outside. Seams nest: the last
// one made answers until it goes.

#include <deque>
#include <optional>
#include <vector>

namespace keydec {

template <class Text, class Icon, class Buttons>
class BasicModalSeam {
public:
    struct FileDialogCall {
        bool save = false;
        Text title;
        Text filter;  // in the program's own "description|pattern" form
        Text fileName;
    };

    struct InputBoxCall {
        Text caption;
        Text prompt;
        Text value;
    };

    struct MessageBoxCall {
        Text caption;
        Text text;
        Icon icon{};
        Buttons buttons{};
    };

    BasicModalSeam() : previous_(installed_) { installed_ = this; }
    ~BasicModalSeam() { installed_ = previous_; }
    BasicModalSeam(const BasicModalSeam&) = delete;
    BasicModalSeam& operator=(const BasicModalSeam&) = delete;

    static BasicModalSeam* Installed() { return installed_; }

    // Answers, oldest first: a path or text confirms, nullopt cancels; an empty queue cancels.
    std::deque<std::optional<Text>> fileAnswers;
    std::deque<std::optional<Text>> inputAnswers;

    std::vector<FileDialogCall> fileCalls;
    std::vector<InputBoxCall> inputCalls;
    std::vector<MessageBoxCall> messages;

    // While one lives, the real dialogs and boxes run even with a seam installed (tests of
    // the dialogs themselves).
    class RealModals {
    public:
        RealModals() : saved_(installed_) { installed_ = nullptr; }
        ~RealModals() { installed_ = saved_; }
        RealModals(const RealModals&) = delete;
        RealModals& operator=(const RealModals&) = delete;

    private:
        BasicModalSeam* saved_;
    };

    // Takes the oldest queued answer: true with `text` set when it confirms, false for a
    // cancel or an empty queue (`text` untouched).
    static bool TakeAnswer(std::deque<std::optional<Text>>& answers, Text& text) {
        if (answers.empty()) return false;
        const bool confirmed = answers.front().has_value();
        if (confirmed) text = *answers.front();
        answers.pop_front();
        return confirmed;
    }

private:
    static inline BasicModalSeam* installed_ = nullptr;
    BasicModalSeam* previous_;
};

}  // namespace keydec
