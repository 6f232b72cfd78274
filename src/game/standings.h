// The standings at the end of a played session: the final score, the four standings files
// (the plain and colour bulletins named in the configuration, the work files zv and zvg) and
// their review.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view PLAIN_WORK_FILE = "zv";
inline constexpr std::string_view COLOUR_WORK_FILE = "zvg";

void show_final_score();
void build_standings();
// Highest points first; players with equal points keep their file order.
void sort_standings();
void review_standings();

// won / played x 100 rounded to one decimal, half away from zero, right-aligned in 6
// characters ("  33.3", " 100.0"). A record with no games played shows 0.0.
std::string percent_text(std::int32_t won, std::int32_t played);
