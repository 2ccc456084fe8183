// The version record is the ".vtpad_version" section of the module's ELF file,
// where the vtpad_version_record target places a VS_FIXEDFILEINFO, which version
// texts may follow. The block handed to callers is the fixed record, the byte
// size of what follows it in the section, then that: so a query never reads past
// the block, whatever the section held.
#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "utf8.hpp"
#include "win_last_error.h"
#include "win_version.h"

namespace {

constexpr char section_name[] = ".vtpad_version";

// Reads count objects of T, with out taken as the first of an array, starting at an absolute file
// offset. It returns false on a failed or short read.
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
  // Only 64-bit ELF files with the standard section-header size are accepted. With e_shnum at 0
  // the e_shstrndx test fails too, so sections[0] below always exists.
  if (!read_at(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return std::nullopt;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  Elf64_Shdr names{};
  // All section headers are read at once, followed by the header of the string table that holds
  // the section names.
  if (!read_at(file, header.e_shoff, sections[0], sections.size()) ||
      !read_at(file, header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr), names)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return std::nullopt;
  }
  for (const Elf64_Shdr& section : sections) {
    // The name buffer is 15 bytes, including the zero of ".vtpad_version". The memcmp therefore
    // matches only a name that ends exactly there, so a name such as ".vtpad_version2" is skipped.
    char name[sizeof(section_name)] = {};
    // SHT_NOBITS sections have no bytes in the file. A match must also hold at least the 52-byte
    // fixed record and at most 4096 bytes.
    if (section.sh_type == SHT_NOBITS || section.sh_name >= names.sh_size ||
        !read_at(file, names.sh_offset + section.sh_name, name[0], sizeof(name)) ||
        std::memcmp(name, section_name, sizeof(name)) != 0 || section.sh_size < sizeof(VS_FIXEDFILEINFO) ||
        section.sh_size > 4096)
      continue;
    std::vector<char> data(section.sh_size);
    // The first matching section whose bytes can be read is returned; if a read fails, the search
    // moves on to the next section.
    if (read_at(file, section.sh_offset, data[0], data.size())) return data;
  }
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return std::nullopt;
}

}  // namespace

namespace {

// Points into the caller's block; end is one past the last whole wchar_t unit.
struct version_texts {
  const DWORD* translation = nullptr;  // null when the record has no texts
  const wchar_t* first = nullptr;
  const wchar_t* end = nullptr;
};

// The block holds the fixed record, then a DWORD size, then that many bytes. Texts exist only if
// those bytes start with the signature and the translation.
version_texts texts_of(const void* block) {
  const auto* bytes = static_cast<const char*>(block);
  DWORD size = 0, signature = 0;
  std::memcpy(&size, bytes + sizeof(VS_FIXEDFILEINFO), sizeof size);
  const char* table = bytes + sizeof(VS_FIXEDFILEINFO) + sizeof size;
  // Fewer than 8 bytes cannot hold the signature and the translation, so the record is treated as
  // having no texts.
  if (size < 2 * sizeof(DWORD)) return {};
  std::memcpy(&signature, table, sizeof signature);
  if (signature != VS_TEXTS_SIGNATURE) return {};
  // Bytes left over that do not fill a wchar_t are dropped. For example, with a 4-byte wchar_t a
  // size of 30 gives (30 - 8) / 4 = 5 units.
  const std::size_t text_units = (size - 2 * sizeof(DWORD)) / sizeof(wchar_t);
  const auto* first = reinterpret_cast<const wchar_t*>(table + 2 * sizeof(DWORD));
  return {reinterpret_cast<const DWORD*>(table + sizeof(DWORD)), first, first + text_units};
}

// Compares without regard to case; `text` need not end where `name` does.
bool same_name(const wchar_t* text, const wchar_t* text_end, const wchar_t* name) {
  // The text is bounded by text_end instead of a zero, and case is ignored through towlower. The
  // result is true only when text and name end together, so "Comp" against "CompanyName" is false.
  for (; *name != 0; ++text, ++name)
    if (text == text_end || std::towlower(static_cast<wint_t>(*text)) != std::towlower(static_cast<wint_t>(*name)))
      return false;
  return text == text_end;
}

// The value of the named text within the texts, with its length counted with its NUL.
const wchar_t* find_text(const version_texts& texts, const wchar_t* name, UINT* length) {
  // The loop stops at the empty name that ends the list, or at the end of the texts.
  for (const wchar_t* at = texts.first; at < texts.end && *at != 0;) {
    const wchar_t* name_end = std::find(at, texts.end, L'\0');
    // A name or value that has no zero before the end of the texts ends the search with no result.
    if (name_end == texts.end) return nullptr;
    const wchar_t* value = name_end + 1;
    const wchar_t* value_end = std::find(value, texts.end, L'\0');
    if (value_end == texts.end) return nullptr;
    if (same_name(at, name_end, name)) {
      *length = static_cast<UINT>(value_end - value + 1);
      return value;
    }
    at = value_end + 1;
  }
  return nullptr;
}

// "\StringFileInfo\llllcccc\Name" of the record's translation: the name, or null.
const wchar_t* string_name(const version_texts& texts, const wchar_t* sub_block) {
  static const wchar_t prefix[] = L"\\StringFileInfo\\";
  const std::size_t prefix_length = std::wcslen(prefix);
  // Only the first prefix_length characters of the sub-block are compared, so anything after the
  // prefix does not affect this test. A sub-block shorter than the prefix fails.
  if (!same_name(sub_block, sub_block + std::min(std::wcslen(sub_block), prefix_length), prefix)) return nullptr;
  wchar_t expected[10];
  // The language comes first in uppercase hex; for example a translation of 0x04B00409 gives
  // "040904B0". Because same_name ignores case, a lowercase request still matches.
  std::swprintf(expected, 10, L"%04X%04X", *texts.translation & 0xFFFFu, *texts.translation >> 16);
  const wchar_t* key = sub_block + prefix_length;
  // After the prefix, the sub-block needs eight hex digits and then a backslash; the rest is the
  // text's name.
  if (std::wcslen(key) < 9 || key[8] != L'\\' || !same_name(key, key + 8, expected)) return nullptr;
  return key + 9;
}

}  // namespace

// The handle is always set to 0. The size is the section plus the DWORD that GetFileVersionInfoW
// inserts after the fixed record.
DWORD GetFileVersionInfoSizeW(const wchar_t* filename, DWORD* handle) {
  if (handle) *handle = 0;
  const auto data = read_version_section(filename);
  return data ? static_cast<DWORD>(data->size() + sizeof(DWORD)) : 0;
}

BOOL GetFileVersionInfoW(const wchar_t* filename, DWORD, DWORD length, void* data) {
  const auto section = read_version_section(filename);
  if (!section) return 0;
  // The file is read again here, so the required length is worked out from the section as it is
  // now.
  if (data == nullptr || length < section->size() + sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  auto* block = static_cast<char*>(data);
  // This cannot wrap below zero, because sections smaller than the fixed record were already
  // skipped.
  const auto rest = static_cast<DWORD>(section->size() - sizeof(VS_FIXEDFILEINFO));
  std::memcpy(block, section->data(), sizeof(VS_FIXEDFILEINFO));
  std::memcpy(block + sizeof(VS_FIXEDFILEINFO), &rest, sizeof rest);
  std::memcpy(block + sizeof(VS_FIXEDFILEINFO) + sizeof rest, section->data() + sizeof(VS_FIXEDFILEINFO), rest);
  return 1;
}

BOOL VerQueryValueW(const void* block, const wchar_t* sub_block, void** buffer, UINT* length) {
  // On failure VerQueryValueW returns 0 and leaves the last error as it was.
  if (block == nullptr || sub_block == nullptr || buffer == nullptr || length == nullptr) return 0;
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, block, sizeof(info));
  // A block that does not start with a fixed record carrying the signature is rejected.
  if (info.dwSignature != VS_FFI_SIGNATURE) return 0;
  if (std::wcscmp(sub_block, L"\\") == 0) {
    *buffer = const_cast<void*>(block);
    *length = sizeof(VS_FIXEDFILEINFO);
    return 1;
  }
  // Both remaining kinds of sub-block need a record with texts.
  const version_texts texts = texts_of(block);
  if (texts.translation == nullptr) return 0;
  // The whole sub-block must match, ignoring case.
  if (same_name(sub_block, sub_block + std::wcslen(sub_block), L"\\VarFileInfo\\Translation")) {
    *buffer = const_cast<DWORD*>(texts.translation);
    *length = sizeof(DWORD);
    return 1;
  }
  const wchar_t* name = string_name(texts, sub_block);
  if (name == nullptr) return 0;
  // find_text sets *length only when it finds a match.
  const wchar_t* value = find_text(texts, name, length);
  if (value == nullptr) return 0;
  *buffer = const_cast<wchar_t*>(value);
  return 1;
}
