// Sound: the terminal bell stands for the PC speaker's tone.
#pragma once

// A tone of `hz` for `ms` milliseconds: the terminal bell (then the delay)
// with the terminal backend; with no console (batch run) the bell goes to the
// controlling terminal, never to standard output; headless it is only counted.
void sound_tone(int hz, int ms);
long sound_tone_count();  // tones since start or the last reset
void sound_reset_count();
