# The two commands every checkout offers: `make run` and `make test`.
BUILD      ?= build
SAN_BUILD  ?= build-san
DIST_BUILD ?= build-dist
JOBS       ?= $(shell nproc)
CLI        := $(BUILD)/src/cli/trellan-cli
# A compiler cache, when the machine has one, makes rebuilds of a fresh clone quick.
LAUNCHER   := $(shell command -v ccache >/dev/null 2>&1 && \
                echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Its keys hold paths relative to the checkout, so one clone reuses what another compiled.
export CCACHE_BASEDIR  := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all run test build build-san build-dist bootstrap clean format package release

all: build

bootstrap:
	@scripts/bootstrap

# The build the tests run: its update service may be pointed at a local test server.
build: bootstrap
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELLAN_UPDATE_OVERRIDES=ON $(LAUNCHER)
	cmake --build $(BUILD) -j $(JOBS)

# The build that packages and releases are made from: nothing in the environment redirects
# its updates.
build-dist: bootstrap
	cmake -S . -B $(DIST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELLAN_UPDATE_OVERRIDES=OFF $(LAUNCHER)
	cmake --build $(DIST_BUILD) -j $(JOBS)

# Qt-free libraries and their tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# built with clang so that the libFuzzer targets come along.
build-san: bootstrap
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRELLAN_SANITIZE=ON -DTRELLAN_GUI=OFF $(LAUNCHER) \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(SAN_BUILD) -j $(JOBS)

test: build build-san
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

# The desktop program; on the demo video when the machine has no webcam, and the headless
# coach on the demo clip when there is no display at all.
APP := $(BUILD)/src/shell/trellan
run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "No display: running the coach headless on the demo clip."; $(CLI) coach; \
	elif ls /dev/video* >/dev/null 2>&1; then $(APP); \
	else echo "No webcam found: running Trellan on the demo video (--camera demo)."; \
	  $(APP) --camera demo; fi

# The Debian package $(DIST_BUILD)/trellan_<version>_<arch>.deb.
package: build-dist
	cd $(DIST_BUILD) && cpack -G DEB

# The self-contained, signed tarball and its manifest in $(DIST_BUILD)/release:
#   make release MINISIGN_KEY=path/to/secret.key [BASE_URL=https://…/] [NOTES="…"]
release: build-dist
	scripts/release --build $(DIST_BUILD) --key "$(MINISIGN_KEY)" \
	  $(if $(BASE_URL),--base-url "$(BASE_URL)") $(if $(NOTES),--notes "$(NOTES)")

format:
	find src tests -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(DIST_BUILD)
