x = 3;
stop();