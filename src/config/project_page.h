#pragma once

// The project's own texts on the dialog: the download page the link label shows and opens, and
// the one-line notice beside it.

namespace cirrel {

inline constexpr const char* kDownloadPage = "https://cirrel.example.org/download";
inline constexpr const char* kNoticeText = "Free software";

}  // namespace cirrel
