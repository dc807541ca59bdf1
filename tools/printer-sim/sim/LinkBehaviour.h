#pragma once

// How the links of a simulator misbehave; the same for every protocol,
// changed at run time through the control channel.
struct TLinkBehaviour {
    bool Silent = false;   // input is ignored: no command runs, nothing answers
    int DelayMs = 0;       // each answer starts this much later
    int SplitBytes = 0;    // answers go out in pieces of this many bytes; 0: whole
    int SplitGapMs = 20;   // pause between two pieces
    int DropAfter = 0;     // the link drops after this many more commands, once their answers are out; 0: never
    int Baud = 0;          // output paced at this rate (10 bits a byte); 0: unpaced
};
