// The writer's life: poll, write the record when it changed, report trouble once, wait.
#pragma once

#include "PrinterQuery.h"

// Runs until SIGTERM or SIGINT, then writes the unknown record and returns 0; returns 1 at
// once if print2LCD.txt is, or becomes, a folder or a link to one.
int runWriter(const printerSource* source);
