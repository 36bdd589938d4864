# Narrix: `make run` builds and starts the program, `make check` runs every test,
# `make check-sanitizers` runs them again under the sanitizers, `make bench` the
# benchmarks. Each first installs the Debian packages it lacks.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES = build-essential cmake pkg-config libwxgtk3.2-dev libtinyxml-dev \
  libespeak-ng-dev espeak-ng-data espeak-ng flite1-dev flite libpulse-dev libsndfile1-dev \
  pulseaudio pulseaudio-utils libgtest-dev xvfb xauth xdotool sox imagemagick zip \
  clang libclang-rt-14-dev libgtk-3-dev at-spi2-core dbus-daemon python3-pyatspi \
  adwaita-icon-theme openbox \
  libxml2-dev libzip-dev libuchardet-dev libpoppler-cpp-dev poppler-utils libcairo2-dev \
  libre2-dev \
  libicu-dev gir1.2-gtk-3.0 x11-utils \
  libxtst-dev \
  python3-mutagen gettext wx3.2-i18n

.PHONY: all deps configure build run check check-sanitizers bench bench-build soak fuzz install clean pot update-po

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  SUDO=; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

configure: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/narrix $(ARGS)

check: build
	bash tests/with-services.sh ctest --test-dir $(BUILD) --output-on-failure

# Every test twice more: built with AddressSanitizer + UndefinedBehaviorSanitizer in
# build-asan, then with ThreadSanitizer in build-tsan. A failed test or any sanitizer
# report fails it (both runs always run); runtime options and the suppressions for the
# system libraries are in tests/sanitizers/. ASAN_CTEST and TSAN_CTEST are ctest
# arguments that choose the tests of each run (empty: all; -E '^e2e_': all but the
# end-to-end scripts), ASAN_TARGETS and TSAN_TARGETS what each build builds (the tests
# chosen need their binaries, which bring the engine worker with them).
ASAN_CTEST ?=
TSAN_CTEST ?=
ASAN_TARGETS ?= all
TSAN_TARGETS ?= all
check-sanitizers: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARRIX_SANITIZE=address
	cmake --build build-asan -j $(JOBS) --target $(ASAN_TARGETS)
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARRIX_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TARGETS)
	@asan=0; tsan=0; \
	bash tests/sanitizers/run.sh address build-asan $(ASAN_CTEST) || asan=1; \
	bash tests/sanitizers/run.sh thread build-tsan $(TSAN_CTEST) || tsan=1; \
	[ $$asan = 0 ] || echo "check-sanitizers: AddressSanitizer/UndefinedBehaviorSanitizer run FAILED"; \
	[ $$tsan = 0 ] || echo "check-sanitizers: ThreadSanitizer run FAILED"; \
	[ $$asan = 0 ] && [ $$tsan = 0 ]

# The benchmarks built, not run (CI builds them so that they cannot stop compiling unseen).
bench-build: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks

bench: bench-build
	bash tests/with-services.sh bash bench/run.sh $(BUILD)

# An hour of speech through the sound server at four times the rate, with pauses:
# no drift of the word routines, flat memory, nothing left behind (not run in CI).
SOAK_SECONDS ?= 3600
soak: bench-build
	SOAK_SECONDS=$(SOAK_SECONDS) bash tests/with-services.sh ./$(BUILD)/bench/soak_speech

FUZZ_SECONDS ?= 60
# Empty: every fuzz target (the document reader, the speech path and the importers).
FUZZ_TARGETS ?=
fuzz: deps
	bash tests/fuzz/run.sh $(FUZZ_SECONDS) $(FUZZ_TARGETS)

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# The translation template po/narrix.pot, from every source of the program (tests and
# benchmarks show nothing to a user); `make update-po` brings po/*.po in line with it.
POT_KEYWORDS = --keyword=wxGetTranslation --keyword=wxGetTranslation:1,2,3t --keyword=wxPLURAL:1,2 \
  --keyword=_ --keyword=wxTRANSLATE --keyword=N_ --keyword=wxGETTEXT_IN_CONTEXT:1c,2 \
  --keyword=wxTRANSLATE_IN_CONTEXT:1c,2
pot: deps
	find . -path ./tests -prune -o -path ./bench -prune -o -path './build*' -prune -o -path './.*' -prune \
	  -o \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort | \
	xgettext --files-from=- --from-code=UTF-8 --language=C++ $(POT_KEYWORDS) --add-comments=TRANSLATORS: \
	  --package-name=narrix --package-version=$$(sed -n 's/^project(narrix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt) \
	  --msgid-bugs-address= --sort-by-file --add-location=file --output=po/narrix.pot

update-po: pot
	for po in po/*.po; do msgmerge --quiet --update --backup=none --add-location=file "$$po" po/narrix.pot || exit 1; done

clean:
	rm -rf $(BUILD)
