// Which painter draws each control: a look-and-feel object per control whose unset values follow
// its master and, in the end, the process-wide root; a controller component is the root's face
// on a form. A system colour change refreshes the Office 2003 palette and tells every notifier.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "navbar/lnfClasses.h"
#include "navbar/lnfLookAndFeelPaintersImages.h"
#include "navbar/lnfLookAndFeelPainters.h"
#include "navbar/nbThemeManager.h"

enum TlnfLookAndFeelValue : uint8_t { lfvKind = 1, lfvNativeStyle = 2, lfvSkinName = 4 };
using TlnfLookAndFeelValues = uint8_t;   // a set of TlnfLookAndFeelValue bits

struct TlnfLookAndFeelData {
    TlnfLookAndFeelKind Kind = lfUltraFlat;
    bool NativeStyle = false;
    std::string SkinName;
};

class TlnfLookAndFeel;

class ILookAndFeelListener {
public:
    virtual ~ILookAndFeelListener() = default;
    virtual TObject* GetObject() = 0;
    virtual void MasterChanged(TlnfLookAndFeel* sender, TlnfLookAndFeelValues changed) = 0;
    virtual void MasterDestroying(TlnfLookAndFeel* sender) = 0;
};

// A listener for system colour changes; primary notifiers are told first.
class TlnfSystemPaletteChangedNotifier : public TObject {
public:
    explicit TlnfSystemPaletteChangedNotifier(bool primary = false);
    ~TlnfSystemPaletteChangedNotifier() override;
    TlnfSystemPaletteChangedNotifier(const TlnfSystemPaletteChangedNotifier&) = delete;
    TlnfSystemPaletteChangedNotifier& operator=(const TlnfSystemPaletteChangedNotifier&) = delete;
    virtual void Notify() {
        if (OnSystemPaletteChanged) OnSystemPaletteChanged();
    }
    bool Primary() const { return primary_; }
    std::function<void()> OnSystemPaletteChanged;

private:
    bool primary_;
};

// What the hidden window does on a system colour change message.
void SystemColorsChanged();

class TlnfLookAndFeel : public TlnfInterfacedPersistent,
                        public ILookAndFeelListener,
                        public TlnfExtendedStylePainters::Listener {
public:
    explicit TlnfLookAndFeel(TPersistent* owner = nullptr);
    ~TlnfLookAndFeel() override;
    TlnfLookAndFeel(const TlnfLookAndFeel&) = delete;
    TlnfLookAndFeel& operator=(const TlnfLookAndFeel&) = delete;
    std::string ClassName() const override { return "TlnfLookAndFeel"; }

    TlnfLookAndFeelKind Kind() const { return current_.Kind; }
    bool NativeStyle() const { return current_.NativeStyle; }
    const std::string& SkinName() const { return current_.SkinName; }
    TlnfLookAndFeelValues AssignedValues() const { return assigned_; }
    void SetKind(TlnfLookAndFeelKind value);
    void SetNativeStyle(bool value);
    void SetSkinName(const std::string& value);
    void SetAssignedValues(TlnfLookAndFeelValues values);
    void Reset() { SetAssignedValues(0); }
    // The explicit master, the root when none is set, nothing for the root itself.
    TlnfLookAndFeel* MasterLookAndFeel() const;
    void SetMasterLookAndFeel(TlnfLookAndFeel* master);
    void Assign(const TPersistent& source) override;

    const TlnfCustomLookAndFeelPainter& Painter() const { return *painter_; }
    // The painter for a control of one themed kind: themed only when that kind's theme opens.
    const TlnfCustomLookAndFeelPainter& PainterFor(ThemedObjectKind kind) const;
    const TlnfCustomLookAndFeelPainter* SkinPainter() const { return skinPainter_; }
    bool IsRoot() const { return root_; }

    void AddChangeListener(ILookAndFeelListener* listener);
    void RemoveChangeListener(ILookAndFeelListener* listener);

    std::function<void(TlnfLookAndFeel* sender, TlnfLookAndFeelValues changed)> OnLookAndFeelChanged;

    // Listener side: the master's changes and end, the painter registry's changes.
    TObject* GetObject() override { return this; }
    void MasterChanged(TlnfLookAndFeel* sender, TlnfLookAndFeelValues changed) override;
    void MasterDestroying(TlnfLookAndFeel* sender) override;
    void PaintersChanged() override { LookAndFeelChanged(lfvKind | lfvNativeStyle | lfvSkinName); }

    // The process-wide root every look-and-feel follows in the end.
    static TlnfLookAndFeel& Root();

protected:
    struct RootTag {};
    explicit TlnfLookAndFeel(RootTag);
    virtual TlnfLookAndFeelKind EffectiveKind() const;
    virtual bool EffectiveNativeStyle() const;
    virtual std::string EffectiveSkinName() const;
    virtual void SystemColorsChanged() { LookAndFeelChanged(lfvNativeStyle); }
    void LookAndFeelChanged(TlnfLookAndFeelValues changed);

private:
    friend class TlnfLookAndFeelController;
    TlnfLookAndFeelData Defaults() const;
    const TlnfCustomLookAndFeelPainter* EffectiveSkinPainter() const;
    void SelectPainterClass();
    void SaveLookAndFeelState() { previous_ = current_; }
    void CompareLookAndFeelState();
    void ComputeState();
    void Construct();

    TlnfLookAndFeelData own_;
    TlnfLookAndFeelValues assigned_ = 0;
    TlnfLookAndFeelData current_, previous_;
    const TlnfCustomLookAndFeelPainter* painter_ = nullptr;
    const TlnfCustomLookAndFeelPainter* skinPainter_ = nullptr;
    TlnfLookAndFeel* master_ = nullptr;
    bool root_ = false;
    bool destroying_ = false;
    std::vector<ILookAndFeelListener*> listeners_;
    std::unique_ptr<TlnfSystemPaletteChangedNotifier> notifier_;
};

// The root look-and-feel as a component on a form.
class TlnfLookAndFeelController : public TComponent, public ILookAndFeelListener {
public:
    explicit TlnfLookAndFeelController(TComponent* owner = nullptr);
    ~TlnfLookAndFeelController() override;
    std::string ClassName() const override { return "TlnfLookAndFeelController"; }
    TlnfLookAndFeelKind Kind() const { return TlnfLookAndFeel::Root().Kind(); }
    bool NativeStyle() const { return TlnfLookAndFeel::Root().NativeStyle(); }
    const std::string& SkinName() const { return TlnfLookAndFeel::Root().SkinName(); }
    void SetKind(TlnfLookAndFeelKind value) { TlnfLookAndFeel::Root().SetKind(value); }
    void SetNativeStyle(bool value) { TlnfLookAndFeel::Root().SetNativeStyle(value); }
    void SetSkinName(const std::string& value) { TlnfLookAndFeel::Root().SetSkinName(value); }

    TObject* GetObject() override { return this; }
    void MasterChanged(TlnfLookAndFeel* sender, TlnfLookAndFeelValues changed) override { (void)sender; (void)changed; }
    void MasterDestroying(TlnfLookAndFeel* sender) override { (void)sender; }
};
