// Panel and image with UTF-16 captions and hints. The framework's panel already paints its
// UTF-16 caption with bevels, border and alignment; the image's picture is the framework's.
#pragma once

#include "controls/UniControlPattern.h"
#include "forms/ExtCtrls.h"

class TUniPanel : public TUniControl<TPanel> {
public:
    using TUniControl<TPanel>::TUniControl;
    std::string ClassName() const override { return "TUniPanel"; }
};

class TUniImage : public TUniControl<TImage> {
public:
    using TUniControl<TImage>::TUniControl;
    std::string ClassName() const override { return "TUniImage"; }
};
