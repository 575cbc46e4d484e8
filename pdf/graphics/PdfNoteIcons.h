// The icons of note (text) annotations drawn when the file has no appearance for them: Check,
// Comment, CrossHairs, Cross, Circle, Help, Insert, Key, NewParagraph, Paragraph, RightArrow,
// RightPointer, Star, UpArrow, UpLeftArrow, and a sheet of paper for Note and every other name.
#pragma once

#include <string>
#include <string_view>

namespace pdf {

// The operators that draw the icon inside the 7.68 x 7.68 square above y = 0.32, to follow
// "q 0 0.32 7.68 7.68 re W n" and the choice of the fill colour: the icon's silhouette in that
// colour, closed by "Q", then its outlines and marks in near-black through the graphics state
// named stateName (a translucent one), each layer clipped to the square.
std::string noteIconContent(std::string_view iconName, std::string_view stateName);

} // namespace pdf
