/*
 * Feeds a byte string to the status parser in pieces and returns what it stored, checking that the
 * name was terminated within its field.
 */
#include "StatusReader.h"
#include "reference_reader.h"

#include <gtest/gtest.h>

readResult readInPieces(std::string_view bytes, std::size_t piece, scanBuild build) {
    readResult result{};
    char name[userNameSize + 1] = {}; // one byte more, to see a write past the field
    name[userNameSize] = '#';
    statusParser parser;
    beginStatus(&parser, &result.status, name);
    parser.build = build;
    // `piece` must be above 0 or the loop never advances; substr shortens the last piece.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        feedStatus(&parser, bytes.substr(at, piece));
    }
    endStatus(&parser);
    EXPECT_EQ(name[userNameSize], '#') << "written past the name field";
    EXPECT_EQ(name[userNameSize - 1], '\0') << "name not terminated";
    result.name = name;
    return result;
}
