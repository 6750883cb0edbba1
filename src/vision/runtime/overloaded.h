#pragma once
// Overloaded{lambdas...}: one visitor for std::visit out of a lambda per alternative.

namespace trellan::vision {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace trellan::vision
