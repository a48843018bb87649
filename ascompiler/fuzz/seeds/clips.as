onClipEvent (load) { speed = 5; count = 0; }
onClipEvent (enterFrame) {
    _x += speed;
    if (_x > 550 || _x < 0) speed = -speed;
    count++;
    if (count % 30 == 0) duplicateMovieClip(this, "copy" + count, count);
}
onClipEvent (mouseDown) { if (hitTest(_root._xmouse, _root._ymouse, true)) removeMovieClip(this); }
onClipEvent (keyDown) { if (Key.isDown(Key.LEFT)) _x -= 10; }
onClipEvent (data) { trace(this.loaded); }
onClipEvent (unload, mouseUp, mouseMove, keyUp) { stopAllSounds(); }
