

onClipEvent (foo) { x(); }