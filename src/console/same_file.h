#pragma once
// Whether two names are one file, for the files a run writes that must not be another it uses.
#include <filesystem>

namespace console {

// Through a hard or a symbolic link when both are there, by the path alone (made absolute,
// links in it followed) when one is not made yet.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace console
