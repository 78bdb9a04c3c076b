% SPDX-License-Identifier: MIT
% An option chain priced with Black, its smile recovered with ImpliedBlackVolatility,
% plotted to a PNG with Octave's gnuplot graphics toolkit (no display needed).
%
%   octave-cli -q examples/octave_option_chain_smile.m [FOLDER] [picture.png]
%
% FOLDER holds the functions (default build/matlab/tavrix, from a build configured
% with -DTAVRIX_OCTAVE=ON; give "installed" to use the package from pkg install);
% the picture defaults to docs/img/octave_option_chain_smile.png. The chain: 61
% strikes x 5 expiries on a forward of 100, out-of-the-money calls and puts priced
% from a smile sigma(k, T) with skew and curvature that flatten with expiry, the
% prices rounded to a tick of 0.01 as a market quotes them. Strikes are a row and
% expiries a column: every call below combines them by implicit expansion into a
% 5 x 61 array. Where a price is many ticks the recovered volatility is the
% smile's to a few digits; in the far wings, where a price is a tick or two, it
% moves in steps, and a price rounded to 0 equals the option's intrinsic value,
% for which the library returns 0: tavrix_sentinels_to_nan(..., 'intrinsic', true)
% makes those NaN, as it does the sentinels of prices outside their range.
command_line = argv ();
root = fileparts (fileparts (mfilename ("fullpath")));
folder = fullfile (root, "build", "matlab", "tavrix");
picture = fullfile (root, "docs", "img", "octave_option_chain_smile.png");
if numel (command_line) >= 1
  folder = command_line{1};
end
if numel (command_line) >= 2
  picture = command_line{2};
end
if strcmp (folder, "installed")
  pkg load tavrix
else
  addpath (folder);
end

forward = 100;
tick = 0.01;
strikes = round (forward * exp (linspace (-0.9, 0.6, 61)) * 10) / 10;  % a row
expiries = [1/12; 0.25; 0.5; 1; 2];                                    % a column
kind = 2 * (strikes >= forward) - 1;            % out-of-the-money calls (+1) and puts (-1)
k = log (strikes / forward);
scaled = k ./ sqrt (expiries);
true_volatility = 0.22 - 0.06 * scaled + 0.05 * scaled .^ 2 ./ (1 + 0.8 * abs (scaled));

price = round (Black (forward, strikes, true_volatility, expiries, kind) / tick) * tick;
implied = tavrix_sentinels_to_nan (ImpliedBlackVolatility (price, forward, strikes, expiries, kind), ...
                                   "intrinsic", true);

warning ("off", "Octave:gnuplot-graphics");  % its advice is for windows on a screen
graphics_toolkit gnuplot
figure_handle = figure ("visible", "off", "paperunits", "inches", "paperposition", [0, 0, 9, 5.5]);
colours = [0.27, 0.00, 0.33; 0.23, 0.32, 0.55; 0.13, 0.57, 0.55; 0.37, 0.79, 0.38; 0.85, 0.78, 0.10];
hold on
marks = zeros (1, numel (expiries));
for i = 1:numel (expiries)
  plot (k, true_volatility(i, :), "-", "color", colours(i, :), "linewidth", 1);
  marks(i) = plot (k, implied(i, :), "o", "color", colours(i, :), "markersize", 4, ...
                   "markerfacecolor", colours(i, :));
end
hold off
grid on
axis ([-0.95, 0.65, 0.15, 0.6]);
set (gca (), "fontsize", 10, "xtick", -0.8:0.2:0.6, "ytick", 0.15:0.05:0.6, "gridcolor", [0.8, 0.8, 0.8]);
xlabel ("log-moneyness ln(K/F)");
ylabel ("implied Black volatility");
title ("Smile recovered by ImpliedBlackVolatility from prices rounded to 0.01 (lines: the volatilities the prices were made from)", ...
       "fontsize", 10);
labels = arrayfun (@(i) sprintf ("T = %.3g years (%d of %d quotes give none)", expiries(i), ...
                                 sum (isnan (implied(i, :))), numel (strikes)), ...
                   1:numel (expiries), "UniformOutput", false);
legend (marks, labels, "location", "north", "fontsize", 9);
print (figure_handle, picture, "-dpng", "-r100");
close (figure_handle);

inside = ! isnan (implied);
difference = abs (implied(inside) ./ true_volatility(inside) - 1);
printf ("%d quotes, %d with a volatility; relative difference from the smile: median %.1e, worst %.1e ", ...
        numel (price), sum (inside(:)), median (difference), max (difference));
printf ("(the tick's rounding); wrote %s\n", picture);
