
x = getProperty(a, foo);