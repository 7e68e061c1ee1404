#pragma once
// A seeded run keeps its results apart: the tables of a seed live in a folder of their own in
// the data directory, so that results on the same boards are compared only with each other.
#include <filesystem>
#include <string>
#include <string_view>

namespace storage {

// "seeds/NAME" for a seed, "daily/NAME" for the seed of a day, where NAME is the seed with
// every byte but ASCII letters, digits, "-" and "_" written as "%XX": one plain name whatever
// the seed holds, never "." or "..", never a "/".
std::string seed_folder_name(std::string_view seed, bool daily);
std::filesystem::path seed_tables_dir(const std::filesystem::path& dir, std::string_view seed, bool daily);

}  // namespace storage
