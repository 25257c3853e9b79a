// The board tables and the depth-first search that fills them.
//
// The tables are process-wide and zero at start: every diagonal free, every
// row's column 0. placeRow(0, &solved) fills them with the first placement
// found when rows are filled in order and columns tried from 0 upward.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::int32_t boardSize = 8;
inline constexpr std::int32_t diagonalCount = 2 * boardSize - 1;
// Maps column - row, which runs from -(boardSize - 1) to boardSize - 1, onto
// the indices of a diagonal table.
inline constexpr std::int32_t differenceDiagonalOffset = boardSize - 1;
inline constexpr std::int32_t lastRow = boardSize - 1;

// The column of the queen standing in each row; -1 once a queen has been taken
// back from that row, and 0 while no queen has been placed there yet.
extern std::array<std::int32_t, boardSize> queenColumn;

// Taken flags (0 free, 1 taken), indexed by row + column.
extern std::array<std::uint8_t, diagonalCount> sumDiagonalTaken;

// Taken flags (0 free, 1 taken), indexed by column - row + offset.
extern std::array<std::uint8_t, diagonalCount> differenceDiagonalTaken;

// Fills rows row..lastRow, given the mutually non-attacking queens that stand
// in rows 0..row-1 and exactly their diagonal flags. *solved is written first
// and never read on entry; on return it is true exactly when the rows could be
// filled. Then the new queens stay in the tables. Otherwise every queen this
// call placed has been taken back, leaving -1 in its row if any was placed.
void placeRow(std::int32_t row, bool* solved);
