// A number edit, with or without its slider, under a commit rule: what the typed text
// becomes when it is committed. The page decides when to commit (Enter, the focus
// coming or going, a click on its background) and what a change does to the record;
// this keeps the edit, its slider and its value in step.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

class QSlider;

namespace kestrova::dialog {

class ChangeGuard;
class DigitEdit;

class ValueEdit : public QObject {
    Q_OBJECT
public:
    enum class Trigger { Enter, FocusIn, FocusOut };
    // From the typed number (none for an edit without one) to the committed value.
    using CommitRule = std::function<std::uint32_t(std::optional<std::uint32_t> typed)>;

    // `valuePerStep`: the value one slider position stands for. `pageWrite` is the
    // page's guard: text changes while it is active are the page's own and run no
    // change handling.
    ValueEdit(DigitEdit* edit, QSlider* slider, std::uint32_t valuePerStep, CommitRule rule,
              ChangeGuard& pageWrite, QObject* parent);

    DigitEdit* Edit() const { return edit_; }
    QSlider* Slider() const { return slider_; }
    std::optional<std::uint32_t> TypedNumber() const;

    // The page's own writes: no change handling runs.
    void MoveSlider(std::uint32_t value);
    void ShowText(std::uint32_t value);
    // Commits the typed text by the rule, or the given value: the value goes on the
    // slider and into the text, and the text runs the change handling as typing does.
    std::uint32_t Commit();
    void CommitValue(std::uint32_t value);
    void SetEnabled(bool enabled);

signals:
    // The text changed, by typing or by a commit.
    void edited();
    // The user moved the slider; the value it stands for.
    void sliderMoved(std::uint32_t value);
    void commitAsked(Trigger trigger);

private:
    DigitEdit* edit_;
    QSlider* slider_;
    std::uint32_t valuePerStep_;
    CommitRule rule_;
    ChangeGuard& pageWrite_;
};

}  // namespace kestrova::dialog
