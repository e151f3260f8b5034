#pragma once

// "--phone-parity-test": the whole phone path end to end on the connected phone. A small tree
// goes up into a new folder in the first storage's root and comes back byte for byte, the phone
// moves and renames a file itself, and a second upload of the same tree is refused. Prints a
// "PASS ..." line for each stage that passes and at most one "FAIL..." line; removes the local
// tree always and the phone folder once it was found. True only when every stage passed.
bool runPhoneParityIntegration();
