// The entry point: build the model, run the wizard in the alternate screen,
// and report a failure of the terminal as the one error message.

#include "wizard/app.hpp"

int main() { return wizard::runMain(); }
