#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vtpad_certstore {

// The folder of the named store; none for a name that cannot be a folder name.
std::optional<std::filesystem::path> store_folder(std::wstring_view name);

}  // namespace vtpad_certstore
