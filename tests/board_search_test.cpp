#include "board_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t rows = 8;
using Placement = std::array<std::int32_t, rows>;
using DiagonalFlags = std::array<std::uint8_t, 2 * rows - 1>;

// A queen at (row, column) stands on sum diagonal row + column and difference
// diagonal column - row + 7.
std::size_t sumIndex(std::size_t row, std::int32_t column) {
  return row + static_cast<std::size_t>(column);
}
std::size_t differenceIndex(std::size_t row, std::int32_t column) {
  return static_cast<std::size_t>(column) + rows - 1 - row;
}

bool attacks(std::size_t rowA, std::int32_t columnA, std::size_t rowB, std::int32_t columnB) {
  const auto rowDistance = static_cast<std::int32_t>(rowA > rowB ? rowA - rowB : rowB - rowA);
  return columnA == columnB || std::abs(columnA - columnB) == rowDistance;
}

bool safeBeside(const std::vector<std::int32_t>& queens, std::int32_t column) {
  for (std::size_t row = 0; row < queens.size(); ++row) {
    if (attacks(row, queens[row], queens.size(), column)) return false;
  }
  return true;
}

// Every placement of mutually non-attacking queens in rows 0..k-1, k from 0 to 7.
void collectPrefixes(std::vector<std::int32_t>& queens,
                     std::vector<std::vector<std::int32_t>>& prefixes) {
  prefixes.push_back(queens);
  if (queens.size() == rows - 1) return;
  for (std::int32_t column = 0; column < static_cast<std::int32_t>(rows); ++column) {
    if (!safeBeside(queens, column)) continue;
    queens.push_back(column);
    collectPrefixes(queens, prefixes);
    queens.pop_back();
  }
}

// All complete solutions, in lexicographic order: the permutations of the
// columns whose queens share no diagonal.
std::vector<Placement> allSolutions() {
  Placement columns{};
  std::iota(columns.begin(), columns.end(), 0);
  std::vector<Placement> solutions;
  do {
    bool valid = true;
    for (std::size_t a = 0; a < rows && valid; ++a) {
      for (std::size_t b = a + 1; b < rows && valid; ++b) {
        valid = !attacks(a, columns[a], b, columns[b]);
      }
    }
    if (valid) solutions.push_back(columns);
  } while (std::next_permutation(columns.begin(), columns.end()));
  return solutions;
}

std::optional<Placement> firstCompletion(const std::vector<Placement>& solutions,
                                         const std::vector<std::int32_t>& prefix) {
  for (const Placement& solution : solutions) {
    if (std::equal(prefix.begin(), prefix.end(), solution.begin())) return solution;
  }
  return std::nullopt;
}

void markQueen(DiagonalFlags& sums, DiagonalFlags& differences, std::size_t row,
               std::int32_t column) {
  sums[sumIndex(row, column)] = 1;
  differences[differenceIndex(row, column)] = 1;
}

std::string describe(const std::vector<std::int32_t>& prefix) {
  std::ostringstream text;
  text << "queens above row " << prefix.size() << ":";
  for (const std::int32_t column : prefix) text << ' ' << column;
  return text.str();
}

class PlaceRowTest : public testing::Test {
 protected:
  void SetUp() override {
    queenColumn.fill(0);
    sumDiagonalTaken.fill(0);
    differenceDiagonalTaken.fill(0);
  }
};

TEST_F(PlaceRowTest, FindsTheFirstPlacementFromTheEmptyBoard) {
  bool solved = false;
  placeRow(0, &solved);

  EXPECT_TRUE(solved);
  EXPECT_EQ(queenColumn, (Placement{0, 4, 7, 5, 2, 6, 1, 3}));
  EXPECT_EQ(sumDiagonalTaken, (DiagonalFlags{1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(differenceDiagonalTaken, (DiagonalFlags{0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 0}));
}

// For every position the search can be asked to go on from, the outcome is
// checked against a brute-force answer: the lexicographically first completion
// when one exists, and on failure the tables as they were, save for a -1 in the
// row whenever some queen was placed there and taken back.
TEST_F(PlaceRowTest, CompletesEveryPrefixWithItsFirstCompletionOrTakesEveryQueenBack) {
  constexpr std::int32_t sentinel = 99;
  const std::vector<Placement> solutions = allSolutions();
  ASSERT_EQ(solutions.size(), 92U);

  std::vector<std::vector<std::int32_t>> prefixes;
  std::vector<std::int32_t> queens;
  collectPrefixes(queens, prefixes);
  ASSERT_EQ(prefixes.size(), 1965U);

  for (const std::vector<std::int32_t>& prefix : prefixes) {
    SCOPED_TRACE(describe(prefix));
    const std::size_t row = prefix.size();
    Placement loaded;
    loaded.fill(sentinel);
    std::copy(prefix.begin(), prefix.end(), loaded.begin());
    DiagonalFlags loadedSums{};
    DiagonalFlags loadedDifferences{};
    for (std::size_t above = 0; above < row; ++above) {
      markQueen(loadedSums, loadedDifferences, above, prefix[above]);
    }
    queenColumn = loaded;
    sumDiagonalTaken = loadedSums;
    differenceDiagonalTaken = loadedDifferences;

    bool solved = true;  // must be cleared, not trusted
    placeRow(static_cast<std::int32_t>(row), &solved);

    if (const std::optional<Placement> completion = firstCompletion(solutions, prefix)) {
      EXPECT_TRUE(solved);
      EXPECT_EQ(queenColumn, *completion);
      DiagonalFlags sums{};
      DiagonalFlags differences{};
      for (std::size_t r = 0; r < rows; ++r) markQueen(sums, differences, r, (*completion)[r]);
      EXPECT_EQ(sumDiagonalTaken, sums);
      EXPECT_EQ(differenceDiagonalTaken, differences);
    } else {
      EXPECT_FALSE(solved);
      bool someColumnPassed = false;
      for (std::int32_t column = 0; column < static_cast<std::int32_t>(rows); ++column) {
        someColumnPassed = someColumnPassed || safeBeside(prefix, column);
      }
      Placement expected = loaded;
      expected[row] = someColumnPassed ? -1 : sentinel;
      for (std::size_t below = row + 1; below < rows; ++below) {
        // Deeper rows are only ever left untouched or taken back.
        if (queenColumn[below] == -1) expected[below] = -1;
      }
      EXPECT_EQ(queenColumn, expected);
      EXPECT_EQ(sumDiagonalTaken, loadedSums);
      EXPECT_EQ(differenceDiagonalTaken, loadedDifferences);
    }
    if (HasFailure()) return;  // one prefix's report is enough to go on
  }
}

}  // namespace
