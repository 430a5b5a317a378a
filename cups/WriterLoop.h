// The writer's life: poll, write the record when it changed, report trouble once, wait.
#pragma once

#include "StatusSource.h"

// Runs until a stop signal (Pacing.h), then writes the unknown record and returns 0 (1 where
// it could not be written); returns 1 at once if print2LCD.txt is, or becomes, a folder or a
// link to one.
int runWriter(const statusPoll& poll);
