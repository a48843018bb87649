/*
 * Decides which painter draws each control and spreads look-and-feel changes. Each look-and-feel
 * object resolves its kind, native style and skin name from the values it has assigned itself,
 * otherwise from its master's current state; unset values at the root take the data defaults.
 * Every setter saves the current state, changes its own value, recomputes the effective values,
 * and notifies only the bits that actually changed, first to the listeners and then to
 * OnLookAndFeelChanged. System colour changes go through notifiers held in a listener that is
 * created lazily; it keeps the Office11 palette registered while any notifier exists.
 */
#include "navbar/lnfLookAndFeels.h"

#include <algorithm>
#include <memory>

#include "navbar/nbOffice11.h"
#include "navbar/nbThemeManager.h"

// --- System colour changes --------------------------------------------------------------------

namespace {

// Exists while any notifier does; it holds the Office 2003 palette for them.
struct SystemPaletteListener {
    // Primary notifiers are told before the others.
    std::vector<TlnfSystemPaletteChangedNotifier*> primary, others;
    SystemPaletteListener() { AddOffice11ColorsUser(); }
    ~SystemPaletteListener() { RemoveOffice11ColorsUser(); }
};

// Stays null until the first notifier is constructed, and is reset again when the last notifier
// leaves.
std::unique_ptr<SystemPaletteListener>& PaletteListener() {
    static std::unique_ptr<SystemPaletteListener> listener;
    return listener;
}

// The list is taken by value, so notifiers that remove themselves or others during Notify cannot
// break the walk; notifiers are told from the most recently added back to the first.
void NotifyLastFirst(std::vector<TlnfSystemPaletteChangedNotifier*> list) {
    auto& live = PaletteListener();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // A notifier freed by an earlier one is skipped.
        if (!live) return;
        auto& current = (*it)->Primary() ? live->primary : live->others;
        if (std::find(current.begin(), current.end(), *it) != current.end()) (*it)->Notify();
    }
}

}  // namespace

// The first notifier creates the listener, which registers an Office11 palette user.
TlnfSystemPaletteChangedNotifier::TlnfSystemPaletteChangedNotifier(bool primary) : primary_(primary) {
    auto& listener = PaletteListener();
    if (!listener) listener = std::make_unique<SystemPaletteListener>();
    (primary ? listener->primary : listener->others).push_back(this);
}

TlnfSystemPaletteChangedNotifier::~TlnfSystemPaletteChangedNotifier() {
    auto& listener = PaletteListener();
    if (!listener) return;
    auto& list = primary_ ? listener->primary : listener->others;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The last notifier to leave destroys the listener, which releases the palette user.
    if (listener->primary.empty() && listener->others.empty()) listener.reset();
}

void SystemColorsChanged() {
    if (!PaletteListener()) return;
    // The palette is reloaded before any callback runs, so callbacks see the new colours.
    ReloadOffice11Colors();
    NotifyLastFirst(PaletteListener()->primary);
    // The listener is checked again because the primary callbacks may have freed the last
    // notifier.
    if (PaletteListener()) NotifyLastFirst(PaletteListener()->others);
}

// --- Look-and-feel objects ----------------------------------------------------------------------

namespace {
// Set by the root's constructor and cleared by its destructor. Non-root objects call Root() before
// using it.
TlnfLookAndFeel*& RootPointer() {
    static TlnfLookAndFeel* root = nullptr;
    return root;
}
// Counts only the controllers registered with the root.
int& ControllerCount() {
    static int count = 0;
    return count;
}

// The root and the painter module's primary notifier, which rebuilds the radio images.
struct RootHolder : TlnfLookAndFeel {
    RootHolder() : TlnfLookAndFeel(RootTag{}) {}
};
struct PainterModule {
    // As a primary notifier, it rebuilds the radio button images before any look-and-feel object
    // is told of a colour change.
    TlnfSystemPaletteChangedNotifier notifier{true};
    PainterModule() { notifier.OnSystemPaletteChanged = [] { RecomposeRadioButtonImages(); }; }
};
}  // namespace

TlnfLookAndFeel& TlnfLookAndFeel::Root() {
    // painterModule is constructed before root, so as function statics it is destroyed after root.
    static PainterModule painterModule;
    static RootHolder root;
    return root;
}

TlnfLookAndFeel::TlnfLookAndFeel(RootTag) : TlnfInterfacedPersistent(nullptr), root_(true) {
    RootPointer() = this;
    Construct();
}

TlnfLookAndFeel::TlnfLookAndFeel(TPersistent* owner) : TlnfInterfacedPersistent(owner) {
    // Calling Root() here makes sure the root exists, so the RootPointer() dereference below is
    // valid.
    Root();
    Construct();
    RootPointer()->AddChangeListener(this);
    ComputeState();
}

void TlnfLookAndFeel::Construct() {
    // current_ starts from the object's own data until ComputeState fills in the effective values.
    current_ = own_;
    notifier_ = std::make_unique<TlnfSystemPaletteChangedNotifier>(false);
    // Inside the member, this name resolves to the member SystemColorsChanged, which reports a
    // native-style change.
    notifier_->OnSystemPaletteChanged = [this] { SystemColorsChanged(); };
    ComputeState();
}

// destroying_ is set before the listeners are told, so their RemoveChangeListener calls back into
// this object are ignored. The listeners are iterated from a copy.
TlnfLookAndFeel::~TlnfLookAndFeel() {
    PainterRegistry().Unsubscribe(this);
    notifier_.reset();
    destroying_ = true;
    std::vector<ILookAndFeelListener*> listeners = listeners_;
    for (ILookAndFeelListener* listener : listeners) listener->MasterDestroying(this);
    listeners_.clear();
    if (TlnfLookAndFeel* master = MasterLookAndFeel()) master->RemoveChangeListener(this);
    if (root_) RootPointer() = nullptr;
}

TlnfLookAndFeelData TlnfLookAndFeel::Defaults() const {
    // The root, or an object with no master, falls back to the data defaults: lfUltraFlat, no
    // native style, no skin name.
    if (root_) return {};
    if (TlnfLookAndFeel* master = MasterLookAndFeel()) return master->current_;
    return {};
}

// For example, a child with only lfvKind assigned and Kind lfFlat, under a master whose current
// kind is Office11, resolves to lfFlat but takes its native style and skin name from the master.
TlnfLookAndFeelKind TlnfLookAndFeel::EffectiveKind() const { return assigned_ & lfvKind ? own_.Kind : Defaults().Kind; }
bool TlnfLookAndFeel::EffectiveNativeStyle() const {
    return assigned_ & lfvNativeStyle ? own_.NativeStyle : Defaults().NativeStyle;
}
std::string TlnfLookAndFeel::EffectiveSkinName() const {
    return assigned_ & lfvSkinName ? own_.SkinName : Defaults().SkinName;
}

TlnfLookAndFeel* TlnfLookAndFeel::MasterLookAndFeel() const {
    if (root_) return nullptr;
    return master_ ? master_ : RootPointer();
}

const TlnfCustomLookAndFeelPainter* TlnfLookAndFeel::EffectiveSkinPainter() const {
    const std::string name = EffectiveSkinName();
    const TlnfCustomLookAndFeelPainter* painter = nullptr;
    // An empty name skips the registry lookup, and a name the registry does not know yields
    // nullptr.
    if (!name.empty() && PainterRegistry().LookupPainter(name, painter)) return painter;
    return nullptr;
}

namespace {
// Any kind other than flat, standard or Office11 gets the ultra-flat painter.
const TlnfCustomLookAndFeelPainter& KindPainter(TlnfLookAndFeelKind kind) {
    switch (kind) {
        case lfFlat: return TlnfFlatLookAndFeelPainter::Instance();
        case lfStandard: return TlnfStandardLookAndFeelPainter::Instance();
        case lfOffice11: return TlnfOffice11LookAndFeelPainter::Instance();
        default: return TlnfUltraFlatLookAndFeelPainter::Instance();
    }
}
}  // namespace

void TlnfLookAndFeel::SelectPainterClass() {
    // The order of choice is: the WinXP painter when native style is on and themes are available,
    // then the skin painter, then the painter for the kind.
    if (current_.NativeStyle && StylesAvailableFor()) painter_ = &TlnfWinXPLookAndFeelPainter::Instance();
    else if (skinPainter_) painter_ = skinPainter_;
    else painter_ = &KindPainter(current_.Kind);
}

const TlnfCustomLookAndFeelPainter& TlnfLookAndFeel::PainterFor(ThemedObjectKind kind) const {
    if (current_.NativeStyle && StylesAvailable(kind)) return TlnfWinXPLookAndFeelPainter::Instance();
    if (skinPainter_) return *skinPainter_;
    return KindPainter(current_.Kind);
}

void TlnfLookAndFeel::ComputeState() {
    current_ = {EffectiveKind(), EffectiveNativeStyle(), EffectiveSkinName()};
    // No skin painter is looked up while native style is on.
    skinPainter_ = current_.NativeStyle ? nullptr : EffectiveSkinPainter();
    SelectPainterClass();
}

void TlnfLookAndFeel::LookAndFeelChanged(TlnfLookAndFeelValues changed) {
    if (changed == 0 || destroying_) return;
    ComputeState();
    // The registry subscription is kept only while a skin painter is in use, so PaintersChanged
    // reaches this object only then.
    if (skinPainter_) PainterRegistry().Subscribe(this);
    else PainterRegistry().Unsubscribe(this);
    // The walk tolerates listeners that remove themselves while they are told.
    for (size_t i = 0; i < listeners_.size();) {
        const size_t count = listeners_.size();
        listeners_[i]->MasterChanged(this, changed);
        // When the listener just told removed itself, the next one has moved into slot i, so i is
        // not advanced.
        if (listeners_.size() == count) ++i;
    }
    if (OnLookAndFeelChanged) OnLookAndFeelChanged(this, changed);
}

void TlnfLookAndFeel::CompareLookAndFeelState() {
    // For example, changing the skin name from empty to a name sets only lfvSkinName. A zero
    // result sends no notification and does not recompute anything.
    const TlnfLookAndFeelData now{EffectiveKind(), EffectiveNativeStyle(), EffectiveSkinName()};
    TlnfLookAndFeelValues changed = 0;
    if (now.Kind != previous_.Kind) changed |= lfvKind;
    if (now.NativeStyle != previous_.NativeStyle) changed |= lfvNativeStyle;
    if (now.SkinName != previous_.SkinName) changed |= lfvSkinName;
    LookAndFeelChanged(changed);
}

void TlnfLookAndFeel::SetKind(TlnfLookAndFeelKind value) {
    SaveLookAndFeelState();
    assigned_ |= lfvKind;
    own_.Kind = value;
    CompareLookAndFeelState();
}

void TlnfLookAndFeel::SetNativeStyle(bool value) {
    SaveLookAndFeelState();
    assigned_ |= lfvNativeStyle;
    own_.NativeStyle = value;
    CompareLookAndFeelState();
}

void TlnfLookAndFeel::SetSkinName(const std::string& value) {
    SaveLookAndFeelState();
    assigned_ |= lfvSkinName;
    own_.SkinName = value;
    CompareLookAndFeelState();
}

void TlnfLookAndFeel::SetAssignedValues(TlnfLookAndFeelValues values) {
    // An unchanged mask does nothing. Reset() passes 0, which makes every value follow the master
    // again.
    if (values == assigned_) return;
    SaveLookAndFeelState();
    assigned_ = values;
    CompareLookAndFeelState();
}

void TlnfLookAndFeel::SetMasterLookAndFeel(TlnfLookAndFeel* master) {
    // The root never takes a master, and an object cannot be its own master. Passing nullptr means
    // following the root.
    if (root_ || master == this || master == MasterLookAndFeel()) return;
    SaveLookAndFeelState();
    if (TlnfLookAndFeel* old = MasterLookAndFeel()) old->RemoveChangeListener(this);
    master_ = master;
    if (TlnfLookAndFeel* now = MasterLookAndFeel()) now->AddChangeListener(this);
    CompareLookAndFeelState();
}

void TlnfLookAndFeel::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TlnfLookAndFeel*>(&source);
    if (!other) {
        TlnfInterfacedPersistent::Assign(source);
        return;
    }
    SaveLookAndFeelState();
    own_ = other->own_;
    assigned_ = other->assigned_;
    // The other object's effective master is adopted, so copying a child that follows the root
    // leaves this object following the root as well.
    TlnfLookAndFeel* master = other->MasterLookAndFeel();
    if (!root_ && master != this && master != MasterLookAndFeel()) {
        if (TlnfLookAndFeel* old = MasterLookAndFeel()) old->RemoveChangeListener(this);
        master_ = master;
        if (TlnfLookAndFeel* now = MasterLookAndFeel()) now->AddChangeListener(this);
    }
    CompareLookAndFeelState();
}

void TlnfLookAndFeel::AddChangeListener(ILookAndFeelListener* listener) {
    if (!listener) return;
    const bool controller = dynamic_cast<TlnfLookAndFeelController*>(listener->GetObject()) != nullptr;
    // Only the root accepts controllers; duplicate listeners are ignored.
    if (controller && !root_) return;
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
    listeners_.push_back(listener);
    if (controller) ++ControllerCount();
}

void TlnfLookAndFeel::RemoveChangeListener(ILookAndFeelListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end() || destroying_) return;
    listeners_.erase(it);
    // Once the last controller leaves the root, the root is reset. For example, with two
    // controllers, removing the second brings the count to 0 and clears every value assigned on
    // the root.
    if (root_ && dynamic_cast<TlnfLookAndFeelController*>(listener->GetObject()) && --ControllerCount() == 0) Reset();
}

void TlnfLookAndFeel::MasterChanged(TlnfLookAndFeel* sender, TlnfLookAndFeelValues changed) {
    (void)sender;
    // Values the object has assigned itself are masked out. For example, a change of
    // lfvKind|lfvSkinName with lfvKind assigned is passed on as lfvSkinName only.
    LookAndFeelChanged(changed & ~assigned_);
}

void TlnfLookAndFeel::MasterDestroying(TlnfLookAndFeel* sender) {
    (void)sender;
    // Falls back to the root; the master is already leaving, so it is not asked to unregister.
    SaveLookAndFeelState();
    master_ = nullptr;
    // The sender check keeps an object from registering with a root that is itself being
    // destroyed.
    if (TlnfLookAndFeel* now = MasterLookAndFeel(); now && now != sender) now->AddChangeListener(this);
    CompareLookAndFeelState();
}

TlnfLookAndFeelController::TlnfLookAndFeelController(TComponent* owner) : TComponent(owner) {
    // A controller is a listener on the root, so it counts toward the root's reset when the last
    // controller is removed.
    TlnfLookAndFeel::Root().AddChangeListener(this);
}

TlnfLookAndFeelController::~TlnfLookAndFeelController() { TlnfLookAndFeel::Root().RemoveChangeListener(this); }
