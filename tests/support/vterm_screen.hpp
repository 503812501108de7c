// A terminal emulator (libvterm) without a process: bytes in, the screen
// out, cell by cell with what a person sees of each (its characters, bold,
// its colour), so that two ways of drawing can be compared as screens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace testing_support {

class VtermScreen {
 public:
  VtermScreen(int columns, int rows);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);

  // Each row's cells, each as "text|bold|colour"; equal snapshots look the
  // same to a person.
  std::vector<std::string> snapshot() const;
  // A row's text, trailing spaces cut.
  std::string row(int index) const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int columns_;
  int rows_;
};

// The text of one row of a libvterm screen, trailing spaces cut.
std::string rowText(VTermScreen* screen, int index, int columns);

}  // namespace testing_support
