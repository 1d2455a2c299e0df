// The program's own signal dispositions, set aside while a child program runs
// and put back afterwards: the host's form of exchanging the saved interrupt
// vectors around a program start. The first Swap records the current
// dispositions of the signals a program of ours handles (hang-up, Ctrl-C,
// Ctrl-\, broken pipe, termination, job control, window size, file-size
// limit); the second puts them back exactly, and so on in turn.
#pragma once

#include "platform/host.h"
