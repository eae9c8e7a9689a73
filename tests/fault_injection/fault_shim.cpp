// Loaded into specsplice with LD_PRELOAD by the fault-injection tests: makes
// the n-th call of one function fail, counting from the start of main.
//
//   SPECSPLICE_FAULT=CALL:N[:MODE]  CALL is malloc, mmap, read, write, open,
//                                   close, fcntl, poll, dlopen or emit
//                                   (yaml_emitter_emit); MODE below.
//   SPECSPLICE_FAULT_LOG=PATH       appended: "fired CALL N output-absent" (or
//                                   output-present) when the fault fires, and
//                                   "calls CALL COUNT" when main returns.
//   SPECSPLICE_FAULT_WATCH=PATH     the file whose presence "fired" tells.
//
// Modes: "fail" (the default) fails the call: malloc (with its relatives:
// calloc, realloc, the aligned forms and every operator new), mmap and
// poll run out of memory, read and close give EIO (close having closed), write
// ENOSPC, open EMFILE, fcntl EINVAL, dlopen finds no library, emit gives an
// emitter error. "interrupt" gives EINTR before doing anything (close: after
// closing, as Linux does). "short" reads or writes one byte. "zero" makes
// read or write report zero bytes.
//
// Only the n-th call fails; every other call goes through. The process's own
// start and end (the dynamic loader, static constructors, a coverage build's
// profile writing) are not counted: counting starts when main is entered and
// stops when it returns.
//
// Under AddressSanitizer this library comes first in the lookup order, ahead
// of the sanitizer's runtime (ASAN_OPTIONS=verify_asan_link_order=0 lets it),
// so each function here forwards to the next definition, the sanitizer's own
// interceptor, found with dlsym(RTLD_NEXT); operator new is wrapped as well,
// since the sanitizer's operator new does not go through malloc. dlsym may
// itself allocate before the real allocator is known; that is served from a
// static buffer whose blocks are never given to the real free.
//
// Built without sanitizers or coverage, and without the C++ runtime: nothing
// here throws but operator new, which calls the program's own
// std::__throw_bad_alloc.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <yaml.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

enum class Call { None, Malloc, Mmap, Read, Write, Open, Close, Fcntl, Poll, Dlopen, Emit };
enum class Mode { Fail, Interrupt, Short, Zero };

struct Plan {
  Call call = Call::None;
  const char* call_name = "";
  long target = 0;
  Mode mode = Mode::Fail;
  const char* log_path = nullptr;
  const char* watch_path = nullptr;
};

Plan plan;
std::atomic<bool> armed{false};
std::atomic<long> calls{0};

// What each wrapper forwards to: the next definition after this library's.
struct Next {
  int (*libc_start_main)(int (*)(int, char**, char**), int, char**, void (*)(), void (*)(),
                         void (*)(), void*);
  void* (*malloc)(std::size_t);
  void* (*calloc)(std::size_t, std::size_t);
  void* (*realloc)(void*, std::size_t);
  void (*free)(void*);
  void* (*aligned_alloc)(std::size_t, std::size_t);
  int (*posix_memalign)(void**, std::size_t, std::size_t);
  void* (*memalign)(std::size_t, std::size_t);
  void* (*mmap)(void*, std::size_t, int, int, int, off_t);
  ssize_t (*read)(int, void*, std::size_t);
  ssize_t (*write)(int, const void*, std::size_t);
  int (*open)(const char*, int, ...);
  int (*open64)(const char*, int, ...);
  int (*close)(int);
  int (*fcntl)(int, int, ...);
  int (*fcntl64)(int, int, ...);
  int (*poll)(pollfd*, nfds_t, int);
  void* (*dlopen)(const char*, int);
  // Absent where the C++ runtime is linked into the program, whose own
  // operator new then calls malloc.
  void* (*operator_new)(std::size_t);
  void* (*operator_new_array)(std::size_t);
  void* (*operator_new_nothrow)(std::size_t, const std::nothrow_t&);
  void* (*operator_new_array_nothrow)(std::size_t, const std::nothrow_t&);
  void* (*operator_new_aligned)(std::size_t, std::align_val_t);
  void* (*operator_new_array_aligned)(std::size_t, std::align_val_t);
  void* (*operator_new_aligned_nothrow)(std::size_t, std::align_val_t, const std::nothrow_t&);
  void* (*operator_new_array_aligned_nothrow)(std::size_t, std::align_val_t, const std::nothrow_t&);
  void (*throw_bad_alloc)();
  int (*yaml_emitter_emit)(yaml_emitter_t*, yaml_event_t*);
  void (*yaml_event_delete)(yaml_event_t*);
};
Next next;

// dlsym allocates and frees while the functions are looked up: allocations
// come from a static buffer then, and frees of other blocks wait until the
// real free is known.
alignas(std::max_align_t) char bootstrap[4096];
std::size_t bootstrap_used = 0;
void* deferred_frees[16];
std::size_t deferred_count = 0;
// Not thread_local: reaching thread-local storage may itself allocate. The
// lookup happens before main, on one thread.
bool resolving = false;
bool resolved = false;

void* bootstrap_allocate(std::size_t size) {
  const std::size_t aligned =
      (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  if (bootstrap_used + aligned > sizeof bootstrap) return nullptr;
  void* block = bootstrap + bootstrap_used;
  bootstrap_used += aligned;
  return block;  // zeroed: static storage, never reused
}

bool from_bootstrap(const void* pointer) {
  return pointer >= bootstrap && pointer < bootstrap + sizeof bootstrap;
}

template <typename Function>
void look_up(Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void resolve() {
  if (resolved || resolving) return;
  resolving = true;
  look_up(next.libc_start_main, "__libc_start_main");
  look_up(next.malloc, "malloc");
  look_up(next.calloc, "calloc");
  look_up(next.realloc, "realloc");
  look_up(next.free, "free");
  look_up(next.aligned_alloc, "aligned_alloc");
  look_up(next.posix_memalign, "posix_memalign");
  look_up(next.memalign, "memalign");
  look_up(next.mmap, "mmap");
  look_up(next.read, "read");
  look_up(next.write, "write");
  look_up(next.open, "open");
  look_up(next.open64, "open64");
  look_up(next.close, "close");
  look_up(next.fcntl, "fcntl");
  look_up(next.fcntl64, "fcntl64");
  look_up(next.poll, "poll");
  look_up(next.dlopen, "dlopen");
  look_up(next.operator_new, "_Znwm");
  look_up(next.operator_new_array, "_Znam");
  look_up(next.operator_new_nothrow, "_ZnwmRKSt9nothrow_t");
  look_up(next.operator_new_array_nothrow, "_ZnamRKSt9nothrow_t");
  look_up(next.operator_new_aligned, "_ZnwmSt11align_val_t");
  look_up(next.operator_new_array_aligned, "_ZnamSt11align_val_t");
  look_up(next.operator_new_aligned_nothrow, "_ZnwmSt11align_val_tRKSt9nothrow_t");
  look_up(next.operator_new_array_aligned_nothrow, "_ZnamSt11align_val_tRKSt9nothrow_t");
  look_up(next.throw_bad_alloc, "_ZSt17__throw_bad_allocv");
  look_up(next.yaml_emitter_emit, "yaml_emitter_emit");
  look_up(next.yaml_event_delete, "yaml_event_delete");
  resolving = false;
  resolved = true;
  for (std::size_t i = 0; i < deferred_count; ++i) next.free(deferred_frees[i]);
  deferred_count = 0;
}

// The next definition of a wrapped function, which must exist once called.
template <typename Function>
Function forward(Function function) {
  if (function == nullptr) {
    static const char kMessage[] = "fault shim: a wrapped function has no next definition\n";
    (void)!::syscall(SYS_write, 2, kMessage, sizeof kMessage - 1);
    std::abort();
  }
  return function;
}

// True when this call is the one to fail (at most once per process).
bool strikes(Call call) {
  if (plan.call != call || !armed.load(std::memory_order_relaxed)) return false;
  return calls.fetch_add(1, std::memory_order_relaxed) + 1 == plan.target;
}

// Appends a line to the log with the raw system calls, so that neither the
// count nor a fault is touched.
void log_line(const char* text) {
  if (plan.log_path == nullptr) return;
  const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, plan.log_path,
                                            O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (fd < 0) return;
  (void)!::syscall(SYS_write, fd, text, std::strlen(text));
  ::syscall(SYS_close, fd);
}

void log_fired() {
  bool present = false;
  if (plan.watch_path != nullptr) {
    present = ::syscall(SYS_faccessat, AT_FDCWD, plan.watch_path, F_OK) == 0;
  }
  char line[128];
  std::snprintf(line, sizeof line, "fired %s %ld output-%s\n", plan.call_name, plan.target,
                present ? "present" : "absent");
  log_line(line);
}

Call call_named(const char* name, std::size_t length) {
  struct Named {
    const char* name;
    Call call;
  };
  static const Named kNames[] = {{"malloc", Call::Malloc}, {"mmap", Call::Mmap},
                                 {"read", Call::Read},     {"write", Call::Write},
                                 {"open", Call::Open},     {"close", Call::Close},
                                 {"fcntl", Call::Fcntl},   {"poll", Call::Poll},
                                 {"dlopen", Call::Dlopen}, {"emit", Call::Emit}};
  for (const Named& named : kNames) {
    if (std::strlen(named.name) == length && std::strncmp(named.name, name, length) == 0) {
      plan.call_name = named.name;
      return named.call;
    }
  }
  return Call::None;
}

__attribute__((constructor)) void read_plan() {
  const char* setting = std::getenv("SPECSPLICE_FAULT");
  if (setting == nullptr) return;
  const char* colon = std::strchr(setting, ':');
  if (colon == nullptr) return;
  plan.call = call_named(setting, static_cast<std::size_t>(colon - setting));
  char* end = nullptr;
  plan.target = std::strtol(colon + 1, &end, 10);
  if (*end == ':') {
    const char* mode = end + 1;
    if (std::strcmp(mode, "interrupt") == 0) plan.mode = Mode::Interrupt;
    if (std::strcmp(mode, "short") == 0) plan.mode = Mode::Short;
    if (std::strcmp(mode, "zero") == 0) plan.mode = Mode::Zero;
  }
  plan.log_path = std::getenv("SPECSPLICE_FAULT_LOG");
  plan.watch_path = std::getenv("SPECSPLICE_FAULT_WATCH");
}

using Main = int (*)(int, char**, char**);
Main program_main = nullptr;

int counted_main(int argc, char** argv, char** envp) {
  armed = true;
  const int status = program_main(argc, argv, envp);
  armed = false;
  char line[128];
  std::snprintf(line, sizeof line, "calls %s %ld\n", plan.call_name, calls.load());
  log_line(line);
  return status;
}

void* failed_allocation() {
  log_fired();
  errno = ENOMEM;
  return nullptr;
}

}  // namespace

extern "C" {

int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end) {
  resolve();
  program_main = main;
  return forward(next.libc_start_main)(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

void* malloc(std::size_t size) {
  if (resolving) return bootstrap_allocate(size);
  resolve();
  if (strikes(Call::Malloc)) return failed_allocation();
  return forward(next.malloc)(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (resolving) return bootstrap_allocate(count * size);
  resolve();
  if (strikes(Call::Malloc)) return failed_allocation();
  return forward(next.calloc)(count, size);
}

void* realloc(void* pointer, std::size_t size) {
  if (resolving) return bootstrap_allocate(size);
  resolve();
  if (from_bootstrap(pointer)) {
    // Its old size is unknown; the buffer's end bounds the copy.
    void* moved = forward(next.malloc)(size);
    const std::size_t left =
        static_cast<std::size_t>(bootstrap + sizeof bootstrap - static_cast<char*>(pointer));
    if (moved != nullptr) std::memcpy(moved, pointer, size < left ? size : left);
    return moved;
  }
  if (strikes(Call::Malloc)) return failed_allocation();
  return forward(next.realloc)(pointer, size);
}

// Aligned blocks are never asked for while the functions are looked up.
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  resolve();
  if (strikes(Call::Malloc)) return failed_allocation();
  return forward(next.aligned_alloc)(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  resolve();
  if (strikes(Call::Malloc)) {
    log_fired();
    return ENOMEM;
  }
  return forward(next.posix_memalign)(block, alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  resolve();
  if (strikes(Call::Malloc)) return failed_allocation();
  return forward(next.memalign)(alignment, size);
}

void free(void* pointer) {
  if (pointer == nullptr || from_bootstrap(pointer)) return;
  if (resolving) {
    if (deferred_count < sizeof deferred_frees / sizeof *deferred_frees) {
      deferred_frees[deferred_count++] = pointer;
    }
    return;
  }
  resolve();
  forward(next.free)(pointer);
}

}  // extern "C"

namespace {

// A read or write that fails with `failure` in the "fail" mode.
template <typename Buffer>
ssize_t counted_transfer(ssize_t (*real)(int, Buffer, std::size_t), Call call, int failure, int fd,
                         Buffer buffer, std::size_t size) {
  if (!strikes(call)) return forward(real)(fd, buffer, size);
  log_fired();
  switch (plan.mode) {
    case Mode::Interrupt:
      errno = EINTR;
      return -1;
    case Mode::Short:
      return forward(real)(fd, buffer, size < 1 ? size : 1);
    case Mode::Zero:
      return 0;
    case Mode::Fail:
      break;
  }
  errno = failure;
  return -1;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, std::size_t size) {
  resolve();
  return counted_transfer(next.read, Call::Read, EIO, fd, buffer, size);
}

ssize_t write(int fd, const void* buffer, std::size_t size) {
  resolve();
  return counted_transfer(next.write, Call::Write, ENOSPC, fd, buffer, size);
}

int close(int fd) {
  resolve();
  if (strikes(Call::Close)) {
    log_fired();
    forward(next.close)(fd);
    errno = plan.mode == Mode::Interrupt ? EINTR : EIO;
    return -1;
  }
  return forward(next.close)(fd);
}

static int open_counted(int (*real)(const char*, int, ...), const char* path, int flags,
                        va_list arguments) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    mode = static_cast<mode_t>(va_arg(arguments, int));
  }
  if (strikes(Call::Open)) {
    log_fired();
    errno = plan.mode == Mode::Interrupt ? EINTR : EMFILE;
    return -1;
  }
  return forward(real)(path, flags, mode);
}

int open(const char* path, int flags, ...) {
  resolve();
  va_list arguments;
  va_start(arguments, flags);
  const int fd = open_counted(next.open, path, flags, arguments);
  va_end(arguments);
  return fd;
}

int open64(const char* path, int flags, ...) {
  resolve();
  va_list arguments;
  va_start(arguments, flags);
  const int fd = open_counted(next.open64, path, flags, arguments);
  va_end(arguments);
  return fd;
}

void* mmap(void* start, std::size_t size, int protection, int flags, int fd, off_t offset) {
  resolve();
  if (strikes(Call::Mmap)) {
    log_fired();
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return forward(next.mmap)(start, size, protection, flags, fd, offset);
}

int poll(pollfd* descriptors, nfds_t count, int timeout) {
  resolve();
  if (strikes(Call::Poll)) {
    log_fired();
    errno = plan.mode == Mode::Interrupt ? EINTR : ENOMEM;
    return -1;
  }
  return forward(next.poll)(descriptors, count, timeout);
}

static int fcntl_counted(int (*real)(int, int, ...), int fd, int command, va_list arguments) {
  // Every command takes at most one argument, an int or a pointer, which
  // travel alike.
  void* argument = va_arg(arguments, void*);
  if (strikes(Call::Fcntl)) {
    log_fired();
    errno = plan.mode == Mode::Interrupt ? EINTR : EINVAL;
    return -1;
  }
  return forward(real)(fd, command, argument);
}

int fcntl(int fd, int command, ...) {
  resolve();
  va_list arguments;
  va_start(arguments, command);
  const int result = fcntl_counted(next.fcntl, fd, command, arguments);
  va_end(arguments);
  return result;
}

int fcntl64(int fd, int command, ...) {
  resolve();
  va_list arguments;
  va_start(arguments, command);
  const int result = fcntl_counted(next.fcntl64, fd, command, arguments);
  va_end(arguments);
  return result;
}

void* dlopen(const char* file, int flags) {
  resolve();
  if (strikes(Call::Dlopen)) {
    log_fired();
    return nullptr;
  }
  return forward(next.dlopen)(file, flags);
}

int yaml_emitter_emit(yaml_emitter_t* emitter, yaml_event_t* event) {
  resolve();
  if (strikes(Call::Emit)) {
    log_fired();
    // libyaml takes the event over even when emitting fails.
    forward(next.yaml_event_delete)(event);
    emitter->error = YAML_EMITTER_ERROR;
    emitter->problem = "injected emitter failure";
    return 0;
  }
  return forward(next.yaml_emitter_emit)(emitter, event);
}

}  // extern "C"

// The sanitizers' operator new takes memory without calling malloc.
namespace {

// Each form of operator new, with or without alignment.
template <typename... Arguments>
void* counted_new(void* (*real)(std::size_t, Arguments...), std::size_t size,
                  Arguments... arguments) {
  if (strikes(Call::Malloc)) {
    log_fired();
    forward(next.throw_bad_alloc)();
    std::abort();
  }
  return forward(real)(size, arguments...);
}

template <typename... Arguments>
void* counted_new_nothrow(void* (*real)(std::size_t, Arguments..., const std::nothrow_t&),
                          std::size_t size, Arguments... arguments, const std::nothrow_t& tag) {
  if (strikes(Call::Malloc)) return failed_allocation();
  return forward(real)(size, arguments..., tag);
}

}  // namespace

void* operator new(std::size_t size) {
  resolve();
  return counted_new(next.operator_new, size);
}
void* operator new[](std::size_t size) {
  resolve();
  return counted_new(next.operator_new_array, size);
}
void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
  resolve();
  return counted_new_nothrow(next.operator_new_nothrow, size, tag);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  resolve();
  return counted_new_nothrow(next.operator_new_array_nothrow, size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  resolve();
  return counted_new(next.operator_new_aligned, size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  resolve();
  return counted_new(next.operator_new_array_aligned, size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t& tag) noexcept {
  resolve();
  return counted_new_nothrow<std::align_val_t>(next.operator_new_aligned_nothrow, size, alignment,
                                               tag);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& tag) noexcept {
  resolve();
  return counted_new_nothrow<std::align_val_t>(next.operator_new_array_aligned_nothrow, size,
                                               alignment, tag);
}
