// Sound: the terminal bell stands for the PC speaker's tone.
#pragma once

// A tone of `hz` for `ms` milliseconds. With the terminal backend: the screen
// is presented, the bell rings, then the delay. With no console (batch run)
// the bell goes to the controlling terminal (/dev/tty), never to standard
// output, and the delay is kept only when the bell could be rung. Headless:
// only counted, no delay. A tone of 0 Hz or less rings nothing (a pause).
void sound_tone(int hz, int ms);
// `ms` of silence between tones; no delay headless.
void sound_silence(int ms);
long sound_tone_count();  // tones of more than 0 Hz since start or the last reset
void sound_reset_count();
