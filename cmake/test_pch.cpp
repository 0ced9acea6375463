// Carries the test programs' shared precompiled header.
