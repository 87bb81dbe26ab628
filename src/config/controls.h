#pragma once

// The dialog's controls as plain objects. They hold what the user sees (captions, values, enabled
// and visible states) and raise their events the way the dialog's logic relies on; a view mirrors
// them onto native widgets and feeds the user's input back through the same setters.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cirrel {

class Control {
 public:
  explicit Control(std::string name, std::string caption = {}, bool visible = true);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control() = default;

  const std::string& Name() const { return name_; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

  // The view's hook: runs after any state of the control has changed, whoever changed it.
  void Watch(std::function<void()> viewer) { viewer_ = std::move(viewer); }

 protected:
  void Changed() const {
    if (viewer_) viewer_();
  }

 private:
  std::string name_;
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  std::function<void()> viewer_;
};

// A control whose only event is a click: labels, group boxes, buttons.
class Clickable : public Control {
 public:
  using Control::Control;
  // The user clicked it.
  void Click() const {
    if (OnClick) OnClick();
  }
  std::function<void()> OnClick;
};

class Label : public Clickable {
 public:
  using Clickable::Clickable;
};

class GroupBox : public Clickable {
 public:
  using Clickable::Clickable;
};

class Button : public Clickable {
 public:
  using Clickable::Clickable;
};

// A horizontal slider from Min to Max.
class Slider : public Control {
 public:
  Slider(std::string name, std::int32_t max, std::int32_t position, bool visible = true);

  std::int32_t Min() const { return 0; }
  std::int32_t Max() const { return max_; }
  std::int32_t Position() const { return position_; }
  // Clamps the value into Min..Max; raises OnChange when the position moves.
  void SetPosition(std::int32_t position);

  std::function<void()> OnChange;

 private:
  std::int32_t max_;
  std::int32_t position_;
};

class CheckBox : public Control {
 public:
  using Control::Control;

  bool Checked() const { return checked_; }
  // Raises OnClick when the state changes, as a click of the user does.
  void SetChecked(bool checked);

  std::function<void()> OnClick;

 private:
  bool checked_ = false;
};

// A one-line edit.
class Edit : public Control {
 public:
  using Control::Control;
  // The edit's text is its caption.
  const std::string& Text() const { return Caption(); }
  void SetText(std::string text) { SetCaption(std::move(text)); }
};

// A pick-only drop-down list of names.
class ComboBox : public Control {
 public:
  using Control::Control;

  void Clear();
  // Sorted order: alphabetical ignoring case; names equal but for case keep the order they came in.
  void SetSorted(bool sorted);
  void AddItems(const std::vector<std::string>& names);
  const std::vector<std::string>& Items() const { return items_; }

  // The index of the first entry equal to the name ignoring case, or -1.
  std::int32_t IndexOf(std::string_view name) const;
  std::int32_t ItemIndex() const { return item_index_; }
  // Selects the entry; -1 (or any index outside the list) selects none.
  void SetItemIndex(std::int32_t index);
  // The selected entry's name, empty when none is selected.
  std::string Text() const;

 private:
  void Sort();

  std::vector<std::string> items_;
  bool sorted_ = false;
  std::int32_t item_index_ = -1;
};

// True when the two names are equal ignoring the case of ASCII letters.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace cirrel
