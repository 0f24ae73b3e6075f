# Runs a formula's install and test blocks here, without Homebrew: the
# formula is loaded as Homebrew would load it, with a stand-in for the few
# parts of Homebrew's Formula class that it uses, and installed from the
# unpacked tarball into a temporary prefix.
#
# A formula that downloads per CPU (url and sha256 in on_arm and on_intel, as
# one that installs the release's macOS tarballs) must name TARBALL in one of
# those blocks, with its sha256; its install must take every file the tarball
# holds; and an installed bin/ program must be a Mach-O executable for that
# block's CPU. Where that program cannot run (not on macOS), the test block
# runs STAND-IN in its place, a build of the same program for this machine.
# Usage: ruby formula_check.rb FORMULA TARBALL [STAND-IN]
require "digest"
require "fileutils"
require "find"
require "pathname"
require "tmpdir"

# Homebrew's Pathname#install: each file (or `file => new name`) moved into
# the directory; a file that is not there fails the install.
class InstallDirectory < Pathname
  def install(*sources)
    mkpath
    pairs = sources.flat_map { |source| source.is_a?(Hash) ? source.to_a : [[source, File.basename(source)]] }
    pairs.each do |from, to|
      raise "install: no #{from} in #{Dir.pwd}" unless File.exist?(from)

      puts "==> install #{from} #{self/to}"
      FileUtils.mv(from, self/to)
    end
  end
end

class Formula
  class << self
    %i[desc homepage url sha256 license head version depends_on uses_from_macos conflicts_with].each do |name|
      define_method(name) { |*_args, **_options| nil }
    end

    # The download for each CPU: on_arm and on_intel blocks, each with its url
    # and sha256.
    def downloads
      @downloads ||= {}
    end

    def on_arm(&block)
      downloads[:arm] = Download.new.tap { |download| download.instance_eval(&block) }
    end

    def on_intel(&block)
      downloads[:intel] = Download.new.tap { |download| download.instance_eval(&block) }
    end

    # `test do ... end` in the class body.
    def test(&block)
      @test_block = block
    end

    attr_reader :test_block
  end

  attr_reader :prefix, :testpath

  def initialize(prefix, testpath)
    @prefix = InstallDirectory.new(prefix)
    @testpath = Pathname(testpath)
  end

  # Written out in full: macOS's own Ruby is 2.6, which has no one-line def.
  def bin
    InstallDirectory.new(prefix/"bin")
  end

  def share
    prefix/"share"
  end

  def man1
    InstallDirectory.new(share/"man/man1")
  end

  # Where Homebrew puts each shell's completions.
  def bash_completion
    InstallDirectory.new(prefix/"etc/bash_completion.d")
  end

  def zsh_completion
    InstallDirectory.new(share/"zsh/site-functions")
  end

  def fish_completion
    InstallDirectory.new(share/"fish/vendor_completions.d")
  end

  # What Homebrew passes to every CMake build.
  def std_cmake_args
    %W[-DCMAKE_INSTALL_PREFIX=#{prefix} -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_FIND_FRAMEWORK=LAST -DCMAKE_VERBOSE_MAKEFILE=ON -Wno-dev -DBUILD_TESTING=OFF]
  end

  def system(*args)
    puts "==> #{args.join(" ")}"
    Kernel.system(*args) or raise "failed: #{args.join(" ")}"
  end

  def shell_output(command, status = 0)
    output = `#{command}`
    raise "#{command}: exit status #{$?.exitstatus}, expected #{status}\n#{output}" if $?.exitstatus != status

    output
  end

  def assert_match(expected, text)
    found = expected.is_a?(Regexp) ? expected.match?(text) : text.include?(expected)
    raise "expected #{expected.inspect} in:\n#{text}" unless found
  end
end

# An on_arm or on_intel block: its url and sha256.
class Download
  def url(value = nil, **_options)
    value ? @url = value : @url
  end

  def sha256(value = nil)
    value ? @sha256 = value : @sha256
  end
end

# The Mach-O CPU types of a 64-bit executable (mach/machine.h) for each
# download's CPU.
MACH_O_CPU = { arm: 0x0100000c, intel: 0x01000007 }.freeze

# The CPU of a 64-bit Mach-O file, or nil for any other file.
def mach_o_cpu(path)
  magic, cpu = File.binread(path, 8).to_s.unpack("VV")
  MACH_O_CPU.key(cpu) if magic == 0xfeedfacf
end

# The CPU whose download is TARBALL, checked as Homebrew checks a download.
def download_cpu(formula_class, tarball)
  cpu, download = formula_class.downloads.find { |_, d| File.basename(d.url.to_s) == File.basename(tarball) }
  abort "#{tarball} is the url of no on_arm or on_intel block" unless download
  missing = MACH_O_CPU.keys - formula_class.downloads.keys
  abort "no on_#{missing.first} block with a url and sha256" unless missing.empty?
  actual = Digest::SHA256.file(tarball).hexdigest
  abort "#{tarball}: sha256 #{actual}, the formula's on_#{cpu} block says #{download.sha256}" if actual != download.sha256
  cpu
end

formula_path, tarball, stand_in = ARGV
abort "usage: ruby formula_check.rb FORMULA TARBALL [STAND-IN]" unless formula_path && tarball
load File.expand_path(formula_path)
formula_class = Object.const_get(File.basename(formula_path, ".rb").split("-").map(&:capitalize).join)
cpu = download_cpu(formula_class, tarball) unless formula_class.downloads.empty?

Dir.mktmpdir("formula-check") do |work|
  Kernel.system("tar", "-xzf", tarball, "-C", work) or abort "cannot unpack #{tarball}"
  source = Dir.glob("#{work}/*/").first or abort "#{tarball} holds no directory"
  FileUtils.mkdir_p(["#{work}/prefix", "#{work}/test"])
  formula = formula_class.new("#{work}/prefix", "#{work}/test")
  Dir.chdir(source) { formula.install }
  if cpu
    left = Find.find(source).reject { |path| File.directory?(path) }
    abort "the install leaves out what #{tarball} holds: #{left.join(", ")}" unless left.empty?
    Dir.glob("#{formula.bin}/*").each do |program|
      found = mach_o_cpu(program)
      abort "#{program} is not a Mach-O executable for on_#{cpu}'s CPU (it is for #{found.inspect})" if found != cpu
      next if RUBY_PLATFORM.include?("darwin")

      abort "#{program} is a macOS executable: give a STAND-IN that runs here for the test block" unless stand_in
      puts "==> the test block runs #{stand_in} in place of #{program}, which runs on macOS only"
      FileUtils.cp(stand_in, program)
    end
  end
  Dir.chdir("#{work}/test") { formula.instance_eval(&formula_class.test_block) }
  puts "formula_check: #{formula_path} installs and passes its test"
end
