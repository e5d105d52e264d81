// The engine's line buffer: ticket lines waiting for the next Imprimir.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pos::posprinter {

// An ordered list of text lines that tells its owner of every change
// (OnChange), once per operation: Add, Clear of a non-empty list, SetText
// and Assign. The handler may change the list itself (the engine prints and
// empties it when it grows past a threshold).
class TPosLinhas {
 public:
  std::function<void()> OnChange;

  int Count() const { return static_cast<int>(FLinhas.size()); }
  bool Empty() const { return FLinhas.empty(); }
  const std::string& operator[](int Index) const { return FLinhas.at(static_cast<size_t>(Index)); }
  const std::vector<std::string>& Linhas() const { return FLinhas; }

  void Add(const std::string& ALinha) {
    FLinhas.push_back(ALinha);
    Changed();
  }
  void Clear() {
    if (FLinhas.empty()) return;
    FLinhas.clear();
    Changed();
  }
  // Replaces the lines by those of AText, split at CR LF, CR or LF; a line
  // break at the very end starts no further line.
  void SetText(const std::string& AText);
  // Every line followed by CR LF.
  std::string Text() const;
  void Assign(std::vector<std::string> ALinhas) {
    FLinhas = std::move(ALinhas);
    Changed();
  }

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::vector<std::string> FLinhas;
};

}  // namespace pos::posprinter
