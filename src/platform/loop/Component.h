// The common base of the program's non-visual components (the serial port, the timer).
// It only records its owner; the owner does not destroy what it owns, its members do.
#pragma once

namespace keydec::loop {

class TComponent {
public:
    explicit TComponent(TComponent* AOwner = nullptr) : FOwner(AOwner) {}
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    virtual ~TComponent() = default;

    TComponent* GetOwner() const { return FOwner; }

private:
    TComponent* FOwner;
};

}  // namespace keydec::loop
