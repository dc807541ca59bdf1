#pragma once

// The shell's own address scheme: the values a supported page reads and the
// scan results it fetches are served under it, to supported origins only.
inline constexpr const char* UiValuesScheme = "kalvetor-ui";
