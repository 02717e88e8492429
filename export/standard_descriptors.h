#pragma once

// Where standard input, output or error was closed when the program started (as `>&-` leaves
// it), the descriptor is taken by /dev/null opened the wrong way round, so that reads and
// writes on it still fail, as on a closed one, while no file the program opens later can take
// its number and receive text meant for the terminal. Called first in main().
void keepStandardDescriptorsTaken();
