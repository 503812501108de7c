// A screen as the window sees it: lines in a head, a body and a foot, each
// with the indent its wrapped rows go on behind, and the highlighted one;
// and how such a page fits a window too narrow or too short for it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wizard {

// A page's rows in a window of some width: its lines wrapped, each row
// knowing which part it is in.
class Rows {
 public:
  struct Row {
    std::string text;
    bool spacer = false;  // shows nothing: the first to go where the body does not fit
  };

  std::size_t size() const { return rows_.size(); }

  // Every row, joined by line feeds.
  std::string all() const;

  // The rows in `height`: the head, then a window of the body that holds
  // the highlighted row (or starts at the top), then the foot. Where the
  // body does not fit, its spacer rows go first.
  std::string window(std::size_t height) const;

 private:
  friend class Page;
  std::vector<Row> rows_;
  std::size_t bodyBegin_ = 0;  // rows before it are the head
  std::size_t footBegin_ = 0;  // rows from it on are the foot
  std::optional<std::size_t> focus_;
};

class Page {
 public:
  enum class Part { Head, Body, Foot };

  Page();

  // The lines started from here on belong to `part`. A page starts in its
  // head, and its parts follow in that order.
  void begin(Part part) { part_ = part; }

  // Starts a line and returns the page's text to write it into. A row
  // wrapped from it goes on behind `indent`, a constant the page refers to.
  // Text with line feeds of its own (a rendered box) is several rows of
  // the same line.
  std::string& line(std::string_view indent = {});

  // A line that only spaces the ones around it, `gutter` alone: the first
  // to give way where the body does not fit.
  void spacer(std::string_view gutter = {});

  // The line started last is the highlighted one.
  void focusHere() { focus_ = lines_.size() - 1; }

  // The lines joined by line feeds, as the page is drawn where the window's
  // size is not known.
  const std::string& text() const { return text_; }

  // The page's rows in a window `columns` wide: a line wider than that
  // wraps rather than losing its end.
  Rows wrap(int columns, bool eastAsian) const;

 private:
  struct Line {
    std::size_t begin;        // where its text starts in `text_`
    std::string_view indent;  // what its wrapped rows go on behind
    Part part;
    bool spacer;
  };
  std::string text_;
  std::vector<Line> lines_;
  std::optional<std::size_t> focus_;
  Part part_ = Part::Head;
};

}  // namespace wizard
