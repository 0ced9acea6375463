/*
 * Keeps one flag pointer per thread; each scope saves the previous one and restores it, so scopes
 * must end in reverse order.
 */
#include "platform/cancel.hpp"

namespace platform {

namespace {
thread_local const std::atomic<bool>* t_flag = nullptr;
}  // namespace

const std::atomic<bool>* current_cancel_flag() { return t_flag; }

CancelScope::CancelScope(const std::atomic<bool>* flag) : previous_(t_flag) { t_flag = flag; }

CancelScope::~CancelScope() { t_flag = previous_; }

}  // namespace platform
