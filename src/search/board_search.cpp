/*
 * Searches depth first with backtracking, one recursion level per row. For each column, placeRow
 * runs three attack tests, records the queen and descends; if the descent fails, it takes the
 * queen back and tries the next column. All levels share the global tables, so one search must
 * finish before another starts.
 */
#include "board_search.hpp"

#include <algorithm>
#include <cstddef>

static_assert(sizeof(bool) == 1, "the solved flag is one byte");

std::array<std::int32_t, boardSize> queenColumn{};
std::array<std::uint8_t, diagonalCount> sumDiagonalTaken{};
std::array<std::uint8_t, diagonalCount> differenceDiagonalTaken{};

namespace {

std::size_t sumDiagonal(std::int32_t row, std::int32_t column) {
  return static_cast<std::size_t>(row + column);
}

std::size_t differenceDiagonal(std::int32_t row, std::int32_t column) {
  // Row 7, column 0 gives 0; row 0, column 7 gives 14, the last index.
  return static_cast<std::size_t>(column - row + differenceDiagonalOffset);
}

// There is no table of taken columns: the rows above are scanned instead.
bool columnTaken(std::int32_t row, std::int32_t column) {
  // Row 0 gives an empty range, so every column is free; stale values from this row down are not
  // read.
  const auto rowsAbove = queenColumn.begin() + row;
  return std::find(queenColumn.begin(), rowsAbove, column) != rowsAbove;
}

bool differenceDiagonalIsTaken(std::int32_t row, std::int32_t column) {
  return differenceDiagonalTaken[differenceDiagonal(row, column)] != 0;
}

bool sumDiagonalIsTaken(std::int32_t row, std::int32_t column) {
  return sumDiagonalTaken[sumDiagonal(row, column)] != 0;
}

void placeQueen(std::int32_t row, std::int32_t column) {
  queenColumn[static_cast<std::size_t>(row)] = column;
  differenceDiagonalTaken[differenceDiagonal(row, column)] = 1;
  sumDiagonalTaken[sumDiagonal(row, column)] = 1;
}

void takeBackQueen(std::int32_t row, std::int32_t column) {
  queenColumn[static_cast<std::size_t>(row)] = -1;
  // Both diagonals were free before placement, so these flags belong to this queen alone.
  differenceDiagonalTaken[differenceDiagonal(row, column)] = 0;
  sumDiagonalTaken[sumDiagonal(row, column)] = 0;
}

}  // namespace

void placeRow(std::int32_t row, bool* solved) {
  *solved = false;
  for (std::int32_t column = 0; column < boardSize && !*solved; ++column) {
    if (columnTaken(row, column)) continue;
    if (differenceDiagonalIsTaken(row, column)) continue;
    if (sumDiagonalIsTaken(row, column)) continue;

    placeQueen(row, column);
    if (row >= lastRow) {
      *solved = true;
      continue;
    }
    bool childSolved = false;
    placeRow(row + 1, &childSolved);
    if (childSolved) {
      *solved = true;
      // The loop test now fails, which keeps the queen.
      continue;
    }
    takeBackQueen(row, column);
  }
}
