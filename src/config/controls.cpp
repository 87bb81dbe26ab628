/*
 * Implements the controls' setters and the ComboBox list. Each setter stores the new state and
 * calls the view's Changed hook only when the value really differs. Slider and CheckBox then also
 * raise their own event, so setting the same value twice raises nothing. ComboBox keeps names in
 * insertion order or, once sorted, in case-insensitive order, and it keeps the selection on the
 * same name across a re-sort; -1 means nothing is selected.
 */
#include "config/controls.h"

#include <algorithm>
#include <cctype>

namespace cirrel {

namespace {

// The char goes to std::tolower as unsigned, so bytes from 0x80 up are not passed as negative
// values.
char Folded(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Alphabetical order ignoring the case of ASCII letters.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  // Folded bytes compare as unsigned, so "apple" sorts before "Banana" and bytes from 0x80 sort
  // after ASCII. A name that is a prefix of another sorts first.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(Folded(x)) < static_cast<unsigned char>(Folded(y));
  });
}

}  // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  // The four-iterator std::equal also compares lengths, so "Arial" and "Arial Black" differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Folded(x) == Folded(y); });
}

Control::Control(std::string name, std::string caption, bool visible)
    : name_(std::move(name)), caption_(std::move(caption)), visible_(visible) {}

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed();
}

void Control::SetCaption(std::string caption) {
  if (caption_ == caption) return;
  caption_ = std::move(caption);
  Changed();
}

Slider::Slider(std::string name, std::int32_t max, std::int32_t position, bool visible)
    : Control(std::move(name), {}, visible), max_(max), position_(std::clamp(position, 0, max)) {}

void Slider::SetPosition(std::int32_t position) {
  // With max 9, SetPosition(12) becomes 9, and if the slider is already at 9 no event is raised.
  position = std::clamp(position, Min(), max_);
  if (position_ == position) return;
  position_ = position;
  Changed();
  if (OnChange) OnChange();
}

void CheckBox::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Changed();
  // A programmatic change raises OnClick just as a user's click does; the dialog's custom box
  // relies on this to enable its controls while loading.
  if (OnClick) OnClick();
}

void ComboBox::Clear() {
  items_.clear();
  item_index_ = -1;
  Changed();
}

void ComboBox::SetSorted(bool sorted) {
  sorted_ = sorted;
  // Turning sorting off keeps the present order, and items added later are appended unsorted.
  if (sorted_) Sort();
}

void ComboBox::AddItems(const std::vector<std::string>& names) {
  items_.insert(items_.end(), names.begin(), names.end());
  if (sorted_) Sort();
  Changed();
}

void ComboBox::Sort() {
  // The selection is remembered by name and found again after sorting. With items {"b","A"} and
  // "b" selected at 0, the sorted list {"A","b"} selects 1. With exact duplicates, find picks the
  // first copy.
  const std::string selected = Text();
  std::stable_sort(items_.begin(), items_.end(), LessIgnoringCase);
  if (item_index_ >= 0) {
    item_index_ = static_cast<std::int32_t>(std::find(items_.begin(), items_.end(), selected) -
                                            items_.begin());
  }
  Changed();
}

std::int32_t ComboBox::IndexOf(std::string_view name) const {
  const auto at = std::find_if(items_.begin(), items_.end(), [&](const std::string& item) {
    return SameTextIgnoringCase(item, name);
  });
  return at == items_.end() ? -1 : static_cast<std::int32_t>(at - items_.begin());
}

void ComboBox::SetItemIndex(std::int32_t index) {
  // Any index outside the list, such as 5 in a three-item list, clears the selection.
  if (index < 0 || index >= static_cast<std::int32_t>(items_.size())) index = -1;
  if (item_index_ == index) return;
  item_index_ = index;
  Changed();
}

std::string ComboBox::Text() const {
  return item_index_ < 0 ? std::string() : items_[static_cast<std::size_t>(item_index_)];
}

}  // namespace cirrel
