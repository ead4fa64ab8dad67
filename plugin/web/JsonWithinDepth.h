// Parsing a peer's JSON text without trusting its shape: the library's iterative parser
// (no recursion, whatever the nesting) with a bound on the nesting, so that a reply of
// thousands of '[' costs neither the worker's stack nor a tree that later code would walk.
#pragma once

#include <string_view>

#include <rapidjson/document.h>

// Far above what the web API sends (its replies nest two levels: the reply and its data)
// and low enough that any walk over the tree stays shallow.
inline constexpr unsigned JsonMaxDepth = 64;

// Fills `document` from `text` and returns true when the text is one whole JSON value whose
// arrays and objects nest at most `maxDepth` levels; otherwise `document` is left null.
bool ParseJsonWithinDepth(std::string_view text, rapidjson::Document& document, unsigned maxDepth = JsonMaxDepth);
