// The utility's menu: `utility` and `utility PROBLEM`.
#pragma once

// Runs the menu on the terminal until "Quit the utility" or Esc (or until
// "Return to Velnor" replaced the program). Returns the exit status.
int run_utility_menu(const char* problem_name);
