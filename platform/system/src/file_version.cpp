// The version record is the ".vtpad_version" section of the module's ELF file,
// where the vtpad_version_record target places a VS_FIXEDFILEINFO.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "utf8.hpp"
#include "win_last_error.h"
#include "win_version.h"

namespace {

constexpr char section_name[] = ".vtpad_version";

template <class T>
bool read_at(std::ifstream& file, std::uint64_t offset, T& out, std::size_t count = 1) {
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(&out), static_cast<std::streamsize>(sizeof(T) * count));
  return file.good();
}

// The section's bytes; nullopt with the last error set when the file or the section is missing.
std::optional<std::vector<char>> read_version_section(const wchar_t* filename) {
  if (filename == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  std::ifstream file(vtpad_system_detail::to_utf8(filename), std::ios::binary);
  if (!file) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  Elf64_Ehdr header{};
  if (!read_at(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return std::nullopt;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  Elf64_Shdr names{};
  if (!read_at(file, header.e_shoff, sections[0], sections.size()) ||
      !read_at(file, header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr), names)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return std::nullopt;
  }
  for (const Elf64_Shdr& section : sections) {
    char name[sizeof(section_name)] = {};
    if (section.sh_type == SHT_NOBITS || section.sh_name >= names.sh_size ||
        !read_at(file, names.sh_offset + section.sh_name, name[0], sizeof(name)) ||
        std::memcmp(name, section_name, sizeof(name)) != 0 || section.sh_size < sizeof(VS_FIXEDFILEINFO) ||
        section.sh_size > 4096)
      continue;
    std::vector<char> data(section.sh_size);
    if (read_at(file, section.sh_offset, data[0], data.size())) return data;
  }
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return std::nullopt;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(const wchar_t* filename, DWORD* handle) {
  if (handle) *handle = 0;
  const auto data = read_version_section(filename);
  return data ? static_cast<DWORD>(data->size()) : 0;
}

BOOL GetFileVersionInfoW(const wchar_t* filename, DWORD, DWORD length, void* data) {
  const auto section = read_version_section(filename);
  if (!section) return 0;
  if (data == nullptr || length < section->size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, section->data(), section->size());
  return 1;
}

BOOL VerQueryValueW(const void* block, const wchar_t* sub_block, void** buffer, UINT* length) {
  if (block == nullptr || sub_block == nullptr || buffer == nullptr || length == nullptr ||
      std::wcscmp(sub_block, L"\\") != 0)
    return 0;
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, block, sizeof(info));
  if (info.dwSignature != VS_FFI_SIGNATURE) return 0;
  *buffer = const_cast<void*>(block);
  *length = sizeof(VS_FIXEDFILEINFO);
  return 1;
}
