// The writer's messages: one line each on standard error, written so that the loop never waits
// for whoever reads them. A journal that has stopped reading or a pipe nobody drains costs a
// message, never a record.
#pragma once

#include <cstddef>
#include <string_view>

// What the writer keeps between messages: how many could not be written whole since the last
// one that was, so that the next one that is says so.
struct messageLog {
    std::size_t dropped;
    bool lineOpen; // a message went out in part: the next one first ends its line
};

// Writes "lcd-panel-cups: TEXT\n" to standard error, TEXT with its control characters escaped
// (escapedForMessage), cut to what one write can carry whole. Where standard error cannot take
// the line at once, it is dropped and counted; the next line written tells the count, as
// "(3 messages dropped)". False when this line was dropped.
bool tell(messageLog* log, std::string_view text);

// Descriptors 0, 1 and 2 open (on /dev/null where one was closed), and none inherited above 2:
// so that no socket the writer makes becomes its standard error, and every socket above 2 is
// the writer's own, which a poll's deadline may shut down. False where /dev/null could not be
// opened in the place of a closed one.
bool settleDescriptors();
