// The object that builds the test programs' shared precompiled header (see Flickwright.cmake).
