// SPDX-License-Identifier: MIT
// Supervision of the session: carrier loss, the keyboard time-out, the warning before the
// time runs out, and hanging up the modem at the end. None of it ends the program: it sets
// the disconnect flag, and every input then returns CARRIER_LOST_KEY.
#pragma once

// A carrier lost for 2 seconds ends the session ("Carrier Lost ..." when the mode allows); a
// line that is gone (hung up by its host, output stood still) ends it at once.
void check_carrier();
// "Keyboard Time Expired!" and the end of the session.
void idle_timeout();
// "Warning: Automatic disconnect in (n) minute(s)!"
void time_warning(int minutes);
// Lets queued output leave, waits for a modem at another speed (not once the line is gone),
// drops DTR.
void hang_up();
// Takes the modem off hook with the BBS's off-hook command; nothing for a local caller, a
// line without modem control or a line that is gone.
void go_off_hook();
// Clears the re-entry guard of check_carrier (program start and tests).
void reset_carrier_watch();
