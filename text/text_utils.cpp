// The part of the documented text API that no layer of this system calls:
// kept so that the API is whole, apart from the helpers the layers share.
#include "text/text_utils.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace pos::text {

// ---- Byte-string search -----------------------------------------------------

int PosExA(const AnsiString& SubStr, const AnsiString& S, int Offset) {
  // Offset counts from 1, so an offset of 0 or one past the last byte finds nothing; an empty
  // SubStr also gives 0 rather than a match at Offset.
  if (SubStr.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size()) return 0;
  // Searching "b" in "abcb" from Offset 3 starts at index 2, finds index 3 and returns 4.
  const size_t p = S.find(SubStr, static_cast<size_t>(Offset - 1));
  return p == AnsiString::npos ? 0 : static_cast<int>(p + 1);
}

// ---- Paths, errors and modules ------------------------------------------------

bool EstaVazio(const std::string& AValue) { return AValue.empty(); }
bool NaoEstaVazio(const std::string& AValue) { return !AValue.empty(); }

std::string PathWithDelim(const std::string& APath) {
  std::string out = Trim(APath, kBlanksAndControls);
  // A path that trims to nothing stays empty instead of becoming "/".
  if (!out.empty() && out.back() != '/') out.push_back('/');
  return out;
}

std::string ApplicationPath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the current folder is returned, still with its trailing slash.
  if (ec) return "./";
  return PathWithDelim(exe.parent_path().string());
}

std::string GetLastErrorAsHexaStr(int WinErro) {
  const int code = WinErro == 0 ? errno : WinErro;
  char buf[16];
  // The cast gives negative codes their two's complement, so -1 prints as FFFFFFFF; 8 digits and
  // the terminator fit in buf.
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(code));
  return buf;
}

namespace {

// Modules loaded through FunctionDetect, by the name they were asked by.
std::mutex& ModulesMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, void*>& Modules() {
  static std::map<std::string, void*> modules;
  return modules;
}

}  // namespace

bool FunctionDetect(const std::string& LibName, const std::string& FuncName, void*& LibPointer) {
  void* handle = nullptr;
  return FunctionDetect(LibName, FuncName, LibPointer, handle);
}

bool FunctionDetect(const std::string& LibName, const std::string& FuncName, void*& LibPointer,
                    void*& LibHandle) {
  LibPointer = nullptr;
  // One lock covers the lookup, the dlopen and the insert, so two threads asking for the same name
  // load it once.
  std::lock_guard<std::mutex> lock(ModulesMutex());
  auto& modules = Modules();
  auto it = modules.find(LibName);
  if (it == modules.end()) {
    if (LibName.empty()) {
      LibHandle = nullptr;
      return false;
    }
    // A failed load is not recorded, so a later call tries again.
    void* h = ::dlopen(LibName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      LibHandle = nullptr;
      return false;
    }
    it = modules.emplace(LibName, h).first;
  }
  LibHandle = it->second;
  ::dlerror();
  LibPointer = ::dlsym(it->second, FuncName.c_str());
  if (::dlerror() != nullptr) LibPointer = nullptr;
  return LibPointer != nullptr;
}

bool UnLoadLibrary(const std::string& LibName) {
  if (LibName.empty()) return true;
  std::lock_guard<std::mutex> lock(ModulesMutex());
  auto& modules = Modules();
  auto it = modules.find(LibName);
  if (it == modules.end()) return true;
  const bool ok = ::dlclose(it->second) == 0;
  // The entry is erased even when dlclose fails, so the next FunctionDetect for that name opens
  // the library again.
  modules.erase(it);
  return ok;
}

// ---- Lists ------------------------------------------------------------------

int TAnsiStringList::Add(const AnsiString& AAnsiString) {
  FItems.push_back(AAnsiString);
  // Returns the index of the item just added.
  return static_cast<int>(FItems.size()) - 1;
}

const AnsiString& TAnsiStringList::GetItem(int Index) const {
  // at() throws std::out_of_range; a negative Index becomes a huge size_t and throws too.
  return FItems.at(static_cast<size_t>(Index));
}

void TAnsiStringList::SetItem(int Index, const AnsiString& Value) {
  FItems.at(static_cast<size_t>(Index)) = Value;
}

AnsiString TAnsiStringList::GetText() const {
  AnsiString out;
  for (const auto& item : FItems) out += item;
  return out;
}

int AddDelimitedTextToList(const std::string& AText, char ADelimiter,
                           std::vector<std::string>& AStringList, char AQuoteChar) {
  // Checked first because otherwise the push after the loop would add one empty piece.
  if (AText.empty()) return 0;
  int added = 0;
  std::string piece;
  bool quoted = false;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (quoted) {
      if (c == AQuoteChar) {
        if (i + 1 < AText.size() && AText[i + 1] == AQuoteChar) {
          piece.push_back(c);  // a doubled quote is one quote
          ++i;
        } else {
          // A closing quote only ends quoting; characters after it join the same piece.
          quoted = false;
        }
      } else {
        piece.push_back(c);
      }
    } else if (c == AQuoteChar) {
      quoted = true;
    } else if (c == ADelimiter) {
      AStringList.push_back(piece);
      piece.clear();
      ++added;
    } else {
      piece.push_back(c);
    }
  }
  // The last piece is pushed even when empty, so "a;" gives "a" and "", and an unclosed quote
  // keeps the rest of the text in one piece.
  AStringList.push_back(piece);
  return added + 1;
}

}  // namespace pos::text
